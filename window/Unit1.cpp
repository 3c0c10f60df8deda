#include "window/Unit1.h"

#include <stdexcept>
#include <utility>

#include "conversion/commands.h"
#include "conversion/paths.h"
#include "launch/launch.h"
#include "window/BannerSettings.h"
#include "window/Unit1Description.h"

namespace quarvel {

TForm1* Form1 = nullptr;

namespace {

vcl::TFormSettings SettingsOf(const FormDescription& form) {
  return {std::wstring(form.ClassName), std::string(form.Caption), form.Bounds, std::wstring(form.FontName),
          form.FontPoints};
}

std::string RunningProgramPath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

using Handler = void (TForm1::*)(vcl::TObject*);

constexpr std::pair<std::string_view, Handler> kHandlers[] = {
    {"BitBtn3Click", &TForm1::BitBtn3Click},           {"RadioButton1Click", &TForm1::RadioButton1Click},
    {"RadioButton2Click", &TForm1::RadioButton2Click}, {"Button1Click", &TForm1::Button1Click},
    {"BitBtn1Click", &TForm1::BitBtn1Click},           {"BitBtn2Click", &TForm1::BitBtn2Click},
    {"RadioButton3Click", &TForm1::RadioButton3Click}, {"RadioButton4Click", &TForm1::RadioButton4Click},
    {"RadioButton5Click", &TForm1::RadioButton5Click},
};

Handler HandlerNamed(std::string_view name) {
  for (const auto& [handlerName, handler] : kHandlers)
    if (handlerName == name) return handler;
  throw std::logic_error("the window has no handler " + std::string(name));
}

}  // namespace

TForm1::TForm1(vcl::TComponent* owner, Form1Services services)
    : vcl::TForm(owner, "Form1", SettingsOf(Form1Description())), services_(std::move(services)) {
  if (!services_.StartPlan) services_.StartPlan = &StartLaunchPlan;
  if (!services_.ProgramPath) services_.ProgramPath = &RunningProgramPath;

  const FormDescription& description = Form1Description();
  for (const ComponentDescription& component : description.Components) CreateComponent(component);

  AALabel1 = Component<aafont::TAALabel>("AALabel1");
  AAFadeText1 = Component<aafont::TAAFadeText>("AAFadeText1");
  SkinData1 = Component<skin::TSkinData>("SkinData1");
  BitBtn1 = Component<vcl::TBitBtn>("BitBtn1");
  BitBtn3 = Component<vcl::TBitBtn>("BitBtn3");
  OpenDialog1 = Component<vcl::TOpenDialog>("OpenDialog1");
  SaveDialog1 = Component<vcl::TSaveDialog>("SaveDialog1");
  ComboBox1 = Component<vcl::TComboBox>("ComboBox1");
  GroupBox1 = Component<vcl::TGroupBox>("GroupBox1");
  RadioButton1 = Component<vcl::TRadioButton>("RadioButton1");
  RadioButton2 = Component<vcl::TRadioButton>("RadioButton2");
  Button1 = Component<vcl::TButton>("Button1");
  BitBtn2 = Component<vcl::TBitBtn>("BitBtn2");
  Edit2 = Component<vcl::TEdit>("Edit2");
  Edit1 = Component<vcl::TEdit>("Edit1");
  GroupBox2 = Component<vcl::TGroupBox>("GroupBox2");
  RadioButton3 = Component<vcl::TRadioButton>("RadioButton3");
  RadioButton4 = Component<vcl::TRadioButton>("RadioButton4");
  RadioButton5 = Component<vcl::TRadioButton>("RadioButton5");
  GroupBox3 = Component<vcl::TGroupBox>("GroupBox3");
  CheckBox1 = Component<vcl::TCheckBox>("CheckBox1");
  CheckBox2 = Component<vcl::TCheckBox>("CheckBox2");
  CheckBox3 = Component<vcl::TCheckBox>("CheckBox3");
  Memo1 = Component<vcl::TMemo>("Memo1");

  // The handlers come last: the radio buttons created checked run nothing.
  for (const ComponentDescription& component : description.Components) {
    if (component.OnClick.empty()) continue;
    vcl::TNotifyEvent event = [this, handler = HandlerNamed(component.OnClick)](vcl::TObject* sender) {
      (this->*handler)(sender);
    };
    if (auto* button = dynamic_cast<vcl::TButton*>(FindComponent(component.Name))) {
      button->OnClick = std::move(event);
    } else if (auto* radio = dynamic_cast<vcl::TRadioButton*>(FindComponent(component.Name))) {
      radio->OnClick = std::move(event);
    } else {
      throw std::logic_error("no clickable component " + std::string(component.Name));
    }
  }

  // The window is built: the banner starts fading in its first line and the
  // skin switches itself on, before the window is first shown.
  AAFadeText1->SetLabelTexts([](aafont::LabelKind kind) {
    return aafont::SystemLabelText(kind, vcl::Application ? vcl::Application->Title() : std::string());
  });
  AAFadeText1->Start();
  SkinData1->Activate();
}

template <class T>
T* TForm1::Component(std::string_view name) const {
  if (auto* component = dynamic_cast<T*>(FindComponent(name))) return component;
  throw std::logic_error("the window has no component " + std::string(name) + " of the expected kind");
}

// Creates one component from its description, in the description's order.
// New kinds of component (the banner, the anti-aliased label, the skin) are
// created here too, each from its own row.
void TForm1::CreateComponent(const ComponentDescription& d) {
  vcl::TWinControl* parent = this;
  if (!d.Parent.empty()) parent = Component<vcl::TWinControl>(d.Parent);
  const vcl::TControlSettings settings{d.Bounds, std::string(d.Caption), d.Visible, d.Enabled, d.TabOrder};
  const std::string name(d.Name);
  switch (d.Kind) {
    case ComponentKind::BitBtn:
      Make<vcl::TBitBtn>(name, parent, settings);
      break;
    case ComponentKind::Button:
      Make<vcl::TButton>(name, parent, settings);
      break;
    case ComponentKind::Edit:
      Make<vcl::TEdit>(name, parent, settings)->SetReadOnly(d.ReadOnly);
      break;
    case ComponentKind::Memo:
      Make<vcl::TMemo>(name, parent, settings)->SetReadOnly(d.ReadOnly);
      break;
    case ComponentKind::ComboBox: {
      auto* combo = Make<vcl::TComboBox>(name, parent, settings);
      for (std::string_view item : d.Items) combo->AddItem(item);
      if (d.ItemIndex >= 0) combo->SetItemIndex(d.ItemIndex);
      combo->SetText(d.Caption);
      if (d.DropDownCount > 0) combo->SetDropDownCount(d.DropDownCount);
      break;
    }
    case ComponentKind::GroupBox:
      Make<vcl::TGroupBox>(name, parent, settings);
      break;
    case ComponentKind::RadioButton:
      Make<vcl::TRadioButton>(name, parent, settings)->SetChecked(d.Checked);
      break;
    case ComponentKind::CheckBox:
      Make<vcl::TCheckBox>(name, parent, settings)->SetChecked(d.Checked);
      break;
    case ComponentKind::OpenDialog:
      Make<vcl::TOpenDialog>(name)->Filter = d.Filter;
      break;
    case ComponentKind::SaveDialog:
      Make<vcl::TSaveDialog>(name)->Filter = d.Filter;
      break;
    case ComponentKind::AALabel:
      Make<TAALabel>(name, parent->Handle(), AALabel1Settings());
      break;
    case ComponentKind::AAFadeText:
      Make<TAAFadeText>(name, parent->Handle(), AAFadeText1Settings());
      break;
    case ComponentKind::SkinData:
      Make<TSkinData>(name, Handle(), SkinData1Settings());
      break;
  }
}

ModeButtons TForm1::Buttons() const {
  return {RadioButton1->Checked(), RadioButton2->Checked(), RadioButton3->Checked(), RadioButton4->Checked(),
          RadioButton5->Checked()};
}

// ---- mode selection --------------------------------------------------------

void TForm1::PairClick(FormatPair pair) {
  const PairInfoRow& p = PairInfo(pair);
  const ModeInfoRow& forward = ModeInfo(ModeOf(pair, Direction::Forward));
  BitBtn1->SetCaption(forward.SelectCaption);
  GroupBox3->SetEnabled(p.DaxOptionsEnabled);
  RadioButton1->SetCaption(p.ForwardCaption);
  RadioButton2->SetCaption(p.BackwardCaption);
  SaveDialog1->Filter = forward.SaveFilter;
  OpenDialog1->Filter = forward.OpenFilter;
  ComboBox1->SetEnabled(forward.LevelEnabled);
  BitBtn2->SetEnabled(false);
  BitBtn3->SetEnabled(false);
  Edit1->SetText("");
  Edit2->SetText("");
  // From the backward direction this runs RadioButton1Click, which sets the
  // same forward mode again; RadioButton2 is unchecked silently.
  RadioButton1->SetChecked(true);
}

void TForm1::DirectionClick(Direction direction) {
  if (const std::optional<FormatPair> pair = ReadPair(Buttons())) {
    const ModeInfoRow& m = ModeInfo(ModeOf(*pair, direction));
    BitBtn1->SetCaption(m.SelectCaption);
    SaveDialog1->Filter = m.SaveFilter;
    OpenDialog1->Filter = m.OpenFilter;
    ComboBox1->SetEnabled(m.LevelEnabled);
  }
  BitBtn2->SetEnabled(false);
  BitBtn3->SetEnabled(false);
  Edit1->SetText("");
  Edit2->SetText("");
}

void TForm1::RadioButton3Click(vcl::TObject*) { PairClick(FormatPair::IsoCso); }
void TForm1::RadioButton4Click(vcl::TObject*) { PairClick(FormatPair::IsoDax); }
void TForm1::RadioButton5Click(vcl::TObject*) { PairClick(FormatPair::DaxCso); }
void TForm1::RadioButton1Click(vcl::TObject*) { DirectionClick(Direction::Forward); }
void TForm1::RadioButton2Click(vcl::TObject*) { DirectionClick(Direction::Backward); }

// ---- files, start and exit -------------------------------------------------

void TForm1::BitBtn1Click(vcl::TObject*) {
  if (!OpenDialog1->Execute()) return;
  const std::string source = OpenDialog1->FileName;
  Edit1->SetText(source);
  BitBtn2->SetEnabled(true);
  BitBtn3->SetEnabled(true);
  const std::optional<ConversionMode> mode = ReadMode(Buttons());
  if (!mode) return;
  SaveDialog1->Filter = ModeInfo(*mode).SaveFilter;
  Edit2->SetText(DefaultTargetPath(source, *mode));
  SaveDialog1->FileName = SaveDialogName(source, *mode, CodePage(GetACP()));
}

void TForm1::BitBtn2Click(vcl::TObject*) {
  if (!SaveDialog1->Execute()) return;
  Edit2->SetText(SaveDialog1->FileName);
}

void TForm1::BitBtn3Click(vcl::TObject*) {
  const std::optional<ConversionMode> mode = ReadMode(Buttons());
  if (!mode) return;
  ConversionRequest request;
  request.Mode = *mode;
  request.SourcePath = Edit1->Text();
  request.TargetPath = Edit2->Text();
  request.LevelText = ComboBox1->Text();
  request.NoVideoCompression = CheckBox1->Checked();
  request.NoAudioCompression = CheckBox2->Checked();
  request.CreateInfoFile = CheckBox3->Checked();
  // A request that would overwrite the source (or make the intermediate
  // image or the info file land on the source or the target) is refused
  // with a message before anything is written or started.
  CheckRequest(request);
  const LaunchPlan plan = BuildLaunchPlan(request, services_.ProgramPath(), CodePage(GetACP()));
  if (plan.Kind == LaunchKind::ChainedScript) Memo1->SetText(plan.ScriptText);
  services_.StartPlan(plan);
}

void TForm1::Button1Click(vcl::TObject*) { Close(); }

}  // namespace quarvel
