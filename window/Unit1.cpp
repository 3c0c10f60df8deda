#include "window/Unit1.h"

#include <stdexcept>
#include <utility>
#include <variant>

#include "conversion/commands.h"
#include "conversion/paths.h"
#include "launch/launch.h"
#include "platform/win/system.h"
#include "window/BannerSettings.h"
#include "window/Unit1Description.h"

namespace quarvel {

TForm1* Form1 = nullptr;

namespace {

vcl::TFormSettings SettingsOf(const FormDescription& form) {
  return {std::wstring(form.ClassName), std::string(form.Caption), form.Bounds, std::wstring(form.FontName),
          form.FontPoints};
}

// Visits a description's member with one of several lambdas.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

TForm1::TForm1(vcl::TComponent* owner, Form1Services services)
    : vcl::TForm(owner, "Form1", SettingsOf(Form1Description())), services_(std::move(services)) {
  if (!services_.StartPlan) services_.StartPlan = &StartLaunchPlan;
  if (!services_.ProgramPath) services_.ProgramPath = &win::ProgramPathAnsi;

  const FormDescription& description = Form1Description();
  for (const ComponentDescription& component : description.Components) CreateComponent(component);
  // The handlers come last: the radio buttons created checked run nothing.
  for (const ComponentDescription& component : description.Components) BindClick(component);

  // The window is built: the banner starts fading in its first line and the
  // skin switches itself on, before the window is first shown.
  AAFadeText1->SetLabelTexts([](aafont::LabelKind kind) {
    return aafont::SystemLabelText(kind, vcl::Application ? vcl::Application->Title() : std::string());
  });
  AAFadeText1->Start();
  SkinData1->Activate();
}

// Creates one component from its description into its member, in the
// description's order (a group box before what it holds).
void TForm1::CreateComponent(const ComponentDescription& d) {
  vcl::TWinControl* parent = this;
  if (d.Parent) {
    parent = this->*d.Parent;
    if (!parent) throw std::logic_error("the window's description lists " + std::string(d.Name) + " before its parent");
  }
  const vcl::TControlSettings settings{d.Bounds, std::string(d.Caption), d.Visible, d.Enabled, d.TabOrder};
  const std::string name(d.Name);
  std::visit(
      Overloaded{
          [&](vcl::TBitBtn* TForm1::*m) { this->*m = Make<vcl::TBitBtn>(name, parent, settings); },
          [&](vcl::TButton* TForm1::*m) { this->*m = Make<vcl::TButton>(name, parent, settings); },
          [&](vcl::TEdit* TForm1::*m) {
            this->*m = Make<vcl::TEdit>(name, parent, settings);
            (this->*m)->SetReadOnly(d.ReadOnly);
          },
          [&](vcl::TMemo* TForm1::*m) {
            this->*m = Make<vcl::TMemo>(name, parent, settings);
            (this->*m)->SetReadOnly(d.ReadOnly);
          },
          [&](vcl::TComboBox* TForm1::*m) {
            auto* combo = this->*m = Make<vcl::TComboBox>(name, parent, settings);
            for (std::string_view item : d.Items) combo->AddItem(item);
            if (d.ItemIndex >= 0) combo->SetItemIndex(d.ItemIndex);
            combo->SetText(d.Caption);
            if (d.DropDownCount > 0) combo->SetDropDownCount(d.DropDownCount);
          },
          [&](vcl::TGroupBox* TForm1::*m) { this->*m = Make<vcl::TGroupBox>(name, parent, settings); },
          [&](vcl::TRadioButton* TForm1::*m) {
            this->*m = Make<vcl::TRadioButton>(name, parent, settings);
            (this->*m)->SetChecked(d.Checked);
          },
          [&](vcl::TCheckBox* TForm1::*m) {
            this->*m = Make<vcl::TCheckBox>(name, parent, settings);
            (this->*m)->SetChecked(d.Checked);
          },
          [&](vcl::TOpenDialog* TForm1::*m) {
            this->*m = Make<vcl::TOpenDialog>(name);
            (this->*m)->Filter = d.Filter;
          },
          [&](vcl::TSaveDialog* TForm1::*m) {
            this->*m = Make<vcl::TSaveDialog>(name);
            (this->*m)->Filter = d.Filter;
          },
          [&](aafont::TAALabel* TForm1::*m) { this->*m = Make<TAALabel>(name, parent->Handle(), AALabel1Settings()); },
          [&](aafont::TAAFadeText* TForm1::*m) {
            this->*m = Make<TAAFadeText>(name, parent->Handle(), AAFadeText1Settings());
          },
          [&](skin::TSkinData* TForm1::*m) { this->*m = Make<TSkinData>(name, Handle(), SkinData1Settings()); },
      },
      d.Member);
}

// Gives a button or radio button its click handler (the description lets
// no other kind have one).
void TForm1::BindClick(const ComponentDescription& d) {
  if (!d.OnClick) return;
  vcl::TNotifyEvent event = [this, handler = d.OnClick](vcl::TObject* sender) { (this->*handler)(sender); };
  std::visit(
      [&](auto member) {
        if constexpr (requires { (this->*member)->OnClick = event; }) (this->*member)->OnClick = std::move(event);
      },
      d.Member);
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
  Edit1->ShowEnd();
  BitBtn2->SetEnabled(true);
  BitBtn3->SetEnabled(true);
  const std::optional<ConversionMode> mode = ReadMode(Buttons());
  if (!mode) return;
  SaveDialog1->Filter = ModeInfo(*mode).SaveFilter;
  Edit2->SetText(DefaultTargetPath(source, *mode));
  Edit2->ShowEnd();
  SaveDialog1->FileName = SaveDialogName(source, *mode, CodePage(GetACP()));
}

void TForm1::BitBtn2Click(vcl::TObject*) {
  if (!SaveDialog1->Execute()) return;
  Edit2->SetText(SaveDialog1->FileName);
  Edit2->ShowEnd();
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
