// The main window, TForm1: the controls that hold every piece of the
// program's state (the mode in two radio groups, the source and target
// paths, the level, the DAX options) and the nine click handlers that keep
// them consistent, choose files and start conversions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "conversion/launch_plan.h"
#include "conversion/modes.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "window/BannerComponents.h"

namespace quarvel {

struct ComponentDescription;

// What the window reaches outside itself. Left empty, each is the real one:
// StartLaunchPlan, and the path of the running program's own file.
struct Form1Services {
  std::function<void(const LaunchPlan&)> StartPlan;
  std::function<std::string()> ProgramPath;
};

class TForm1 : public vcl::TForm {
 public:
  // The window's components, in declaration order.
  vcl::TBitBtn* BitBtn1 = nullptr;
  vcl::TBitBtn* BitBtn3 = nullptr;
  vcl::TOpenDialog* OpenDialog1 = nullptr;
  vcl::TSaveDialog* SaveDialog1 = nullptr;
  vcl::TComboBox* ComboBox1 = nullptr;
  aafont::TAALabel* AALabel1 = nullptr;
  vcl::TGroupBox* GroupBox1 = nullptr;
  vcl::TRadioButton* RadioButton1 = nullptr;
  vcl::TRadioButton* RadioButton2 = nullptr;
  skin::TSkinData* SkinData1 = nullptr;
  vcl::TButton* Button1 = nullptr;
  vcl::TBitBtn* BitBtn2 = nullptr;
  aafont::TAAFadeText* AAFadeText1 = nullptr;
  vcl::TEdit* Edit2 = nullptr;
  vcl::TEdit* Edit1 = nullptr;
  vcl::TGroupBox* GroupBox2 = nullptr;
  vcl::TRadioButton* RadioButton3 = nullptr;
  vcl::TRadioButton* RadioButton4 = nullptr;
  vcl::TRadioButton* RadioButton5 = nullptr;
  vcl::TGroupBox* GroupBox3 = nullptr;
  vcl::TCheckBox* CheckBox1 = nullptr;
  vcl::TCheckBox* CheckBox2 = nullptr;
  vcl::TCheckBox* CheckBox3 = nullptr;
  vcl::TMemo* Memo1 = nullptr;

  // The click handlers, in declaration order.
  void BitBtn3Click(vcl::TObject* Sender);
  void RadioButton1Click(vcl::TObject* Sender);
  void RadioButton2Click(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);
  void BitBtn1Click(vcl::TObject* Sender);
  void BitBtn2Click(vcl::TObject* Sender);
  void RadioButton3Click(vcl::TObject* Sender);
  void RadioButton4Click(vcl::TObject* Sender);
  void RadioButton5Click(vcl::TObject* Sender);
  // A file dropped on the window: taken as if the select button had chosen
  // it, in the mode whose source it is; anything else is refused with a
  // message and changes nothing.
  void FormDropFiles(vcl::TObject* Sender, const std::vector<std::wstring>& Files);

  // Builds the window from its stored description; it is not shown yet.
  explicit TForm1(vcl::TComponent* owner, Form1Services services = {});

 private:
  void CreateComponent(const ComponentDescription& description);
  void BindClick(const ComponentDescription& description);
  ModeButtons Buttons() const;
  void PairClick(FormatPair pair);
  void DirectionClick(Direction direction);
  void SwitchMode(ConversionMode mode);
  void TakeSource(const std::string& source);

  Form1Services services_;
};

// The one main window of the program.
extern TForm1* Form1;

}  // namespace quarvel
