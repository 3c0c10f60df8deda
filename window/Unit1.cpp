#include "window/Unit1.h"

#include <stdexcept>
#include <utility>
#include <variant>

#include "conversion/commands.h"
#include "conversion/paths.h"
#include "conversion/source_mode.h"
#include "launch/launch.h"
#include "platform/win/system.h"
#include "platform/win/text.h"
#include "window/BannerSettings.h"
#include "window/Unit1Description.h"

namespace quarvel {

TForm1* Form1 = nullptr;

namespace {

vcl::TFormSettings SettingsOf(const FormDescription& form) {
  return {std::wstring(form.ClassName), std::string(form.Caption), form.Bounds, std::wstring(form.FontName),
          form.FontPoints};
}

// A message box captioned with the application's title, owned by the main
// window; its answer.
int ShowBox(const std::wstring& text, UINT flags) {
  if (vcl::Application) return vcl::Application->ShowMessageBox(text, flags);
  return MessageBoxW(nullptr, text.c_str(), L"Quarvel", flags);
}

// What a refused drop says; the dropped files stay where they are.
const wchar_t kDropRemedy[] = L"\n\n请拖入一个 ISO、CSO 或 DAX 文件。";

std::wstring SeveralFilesMessage(std::size_t count) {
  return L"一次只能拖入一个文件，这次拖入了 " + std::to_wstring(count) + L" 个。" + kDropRemedy;
}

std::wstring FolderMessage(const std::wstring& path) {
  return L"拖入的是一个文件夹，不是文件：\n\n" + path + kDropRemedy;
}

std::wstring NotAnImageMessage(const std::wstring& path) {
  return L"无法转换拖入的文件：它的扩展名不是 .ISO、.CSO 或 .DAX。\n\n" + path + kDropRemedy;
}

// Why the dropped files cannot be taken as a source, or nothing when they
// are one file of a known format.
std::optional<std::wstring> DropRefusal(const std::vector<std::wstring>& files) {
  if (files.size() != 1) return SeveralFilesMessage(files.size());
  const std::wstring& path = files.front();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return FolderMessage(path);
  if (!SourceFormatOf(win::WideToUtf8(path))) return NotAnImageMessage(path);
  if (!win::WideToAnsiExact(path)) return vcl::TOpenDialog::UnrepresentablePathMessage(path);
  return std::nullopt;
}

// Asks before Start replaces a file that exists; true to go on.
bool ConfirmReplace(const std::string& target) {
  const std::wstring question = L"目标文件已经存在：\n\n" + win::AnsiToWide(target) +
                                L"\n\n要替换它吗？原来的文件会被转换结果覆盖。\n"
                                L"选“否”则不开始转换，可以用“更改保存路径”另选目标文件。";
  return ShowBox(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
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
  SetOnDropFiles([this](vcl::TObject* sender, const std::vector<std::wstring>& files) {
    FormDropFiles(sender, files);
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
  TakeSource(OpenDialog1->FileName);
}

// What a confirmed source choice sets: the source, both buttons, and in the
// current mode the proposed target and the save dialog's filter and name.
void TForm1::TakeSource(const std::string& source) {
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

void TForm1::FormDropFiles(vcl::TObject*, const std::vector<std::wstring>& Files) {
  if (const std::optional<std::wstring> refusal = DropRefusal(Files)) {
    ShowBox(*refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  const std::string source = *win::WideToAnsiExact(Files.front());
  SwitchMode(ModeForSource(*SourceFormatOf(source), Buttons()));
  // As after the open dialog, which proposes this file next time.
  OpenDialog1->FileName = source;
  TakeSource(source);
}

// Checks the pair's and the direction's buttons as a user's clicks would,
// each running its handler if it was not checked yet.
void TForm1::SwitchMode(ConversionMode mode) {
  const ModeInfoRow& m = ModeInfo(mode);
  vcl::TRadioButton* pairButton = m.Pair == FormatPair::IsoCso   ? RadioButton3
                                  : m.Pair == FormatPair::IsoDax ? RadioButton4
                                                                 : RadioButton5;
  pairButton->SetChecked(true);
  (m.Dir == Direction::Forward ? RadioButton1 : RadioButton2)->SetChecked(true);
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
  // The target proposed from the source may name a file the user has never
  // looked at (the original image, another game's): never replace it unasked.
  if (TargetExists(request) && !ConfirmReplace(request.TargetPath)) return;
  const LaunchPlan plan = BuildLaunchPlan(request, services_.ProgramPath(), CodePage(GetACP()));
  if (plan.Kind == LaunchKind::ChainedScript) Memo1->SetText(plan.ScriptText);
  services_.StartPlan(plan);
}

void TForm1::Button1Click(vcl::TObject*) { Close(); }

}  // namespace quarvel
