// Files dropped on the running window with a real WM_DROPFILES: one image
// file is taken as if the select button had chosen it, in the mode whose
// source it is; anything else is refused with a message and changes nothing.
#include <windows.h>

#include <shlobj.h>

#include <cstring>

#include "conversion/modes.h"
#include "platform/win/text.h"
#include "window_fixture.h"

namespace quarvel::test {
namespace {

// A drop as the shell hands it over: DROPFILES followed by the wide paths,
// each ending in a null, and one more null. The window frees it.
HGLOBAL MakeDrop(const std::vector<std::wstring>& files) {
  std::wstring list;
  for (const std::wstring& f : files) list += f + L'\0';
  list += L'\0';
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
  auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::memcpy(header + 1, list.data(), list.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return memory;
}

// Everything a drop may change, to see that a refused one changes nothing.
struct Shown {
  bool radio[5];
  std::string select, forward, backward, edit1, edit2, openName, openFilter, saveName, saveFilter;
  bool level, options, changeTarget, start;
  bool operator==(const Shown&) const = default;
};

Shown ShownBy(const TForm1& f) {
  return {{f.RadioButton1->Checked(), f.RadioButton2->Checked(), f.RadioButton3->Checked(), f.RadioButton4->Checked(),
           f.RadioButton5->Checked()},
          f.BitBtn1->Caption(), f.RadioButton1->Caption(), f.RadioButton2->Caption(), f.Edit1->Text(),
          f.Edit2->Text(), f.OpenDialog1->FileName, f.OpenDialog1->Filter, f.SaveDialog1->FileName,
          f.SaveDialog1->Filter, f.ComboBox1->Enabled(), f.GroupBox3->Enabled(), f.BitBtn2->Enabled(),
          f.BitBtn3->Enabled()};
}

class DropTest : public WindowTest {
 protected:
  void Drop(const std::vector<std::wstring>& files) {
    ASSERT_TRUE(PostMessageW(form_->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(files)), 0));
    Pump();
  }
  // Puts the window in a mode through its buttons, with a source chosen.
  void Prepare(ConversionMode mode, const std::wstring& source) {
    const ModeInfoRow& m = ModeInfo(mode);
    ChooseMode(m.Pair == FormatPair::IsoCso ? form_->RadioButton3
               : m.Pair == FormatPair::IsoDax ? form_->RadioButton4
                                              : form_->RadioButton5,
               m.Dir == Direction::Forward ? form_->RadioButton1 : form_->RadioButton2);
    ChooseSource(source);
    ASSERT_TRUE(form_->BitBtn3->Enabled());
    boxes_.clear();
  }
  // The window in `mode` with every control agreeing, as the radio
  // buttons' handlers leave it, and the file taken as a chosen source.
  void ExpectTaken(ConversionMode mode, const std::wstring& source, const std::wstring& target,
                   const std::wstring& saveName) {
    const ModeInfoRow& m = ModeInfo(mode);
    const PairInfoRow& p = PairInfo(m.Pair);
    EXPECT_EQ(ReadMode({form_->RadioButton1->Checked(), form_->RadioButton2->Checked(), form_->RadioButton3->Checked(),
                        form_->RadioButton4->Checked(), form_->RadioButton5->Checked()}),
              mode);
    EXPECT_EQ(form_->BitBtn1->Caption(), m.SelectCaption);
    EXPECT_EQ(form_->RadioButton1->Caption(), p.ForwardCaption);
    EXPECT_EQ(form_->RadioButton2->Caption(), p.BackwardCaption);
    EXPECT_EQ(form_->OpenDialog1->Filter, m.OpenFilter);
    EXPECT_EQ(form_->SaveDialog1->Filter, m.SaveFilter);
    EXPECT_EQ(form_->ComboBox1->Enabled(), m.LevelEnabled);
    EXPECT_EQ(form_->GroupBox3->Enabled(), p.DaxOptionsEnabled);
    EXPECT_EQ(win::AnsiToWide(form_->Edit1->Text()), source);
    EXPECT_EQ(win::AnsiToWide(form_->OpenDialog1->FileName), source);
    EXPECT_EQ(win::AnsiToWide(form_->Edit2->Text()), target);
    EXPECT_EQ(win::AnsiToWide(form_->SaveDialog1->FileName), saveName);
    EXPECT_TRUE(form_->BitBtn2->Enabled());
    EXPECT_TRUE(form_->BitBtn3->Enabled());
    EXPECT_TRUE(boxes_.empty()) << win::WideToUtf8(boxes_.empty() ? L"" : boxes_[0].Text);
  }
};

TEST_F(DropTest, TheWindowAcceptsDroppedFiles) {
  EXPECT_TRUE(GetWindowLongW(form_->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

// One image file, from a mode with another source chosen before.
TEST_F(DropTest, OneImageFileIsTakenInTheModeWhoseSourceItIs) {
  ASSERT_EQ(GetACP(), 936u) << "run under LC_ALL=zh_CN.UTF-8";
  using M = ConversionMode;
  struct Case {
    M before;
    const wchar_t* earlier;  // the source chosen before
    const wchar_t* dropped;
    M after;
    const wchar_t* target;
    const wchar_t* saveName;
  };
  const Case cases[] = {
      // The mode's own format: the mode stays.
      {M::IsoToCso, L"E:\\old.iso", L"D:\\Games\\Disc One.iso", M::IsoToCso, L"D:\\Games\\Disc One.CSO", L"Disc One.CSO"},
      {M::CsoToDax, L"E:\\old.cso", L"D:\\b.CSO", M::CsoToDax, L"D:\\b.DAX", L"b.DAX"},
      // The pair has the format: the pair stays, the direction turns.
      {M::DaxToCso, L"E:\\old.dax", L"D:\\b.cso", M::CsoToDax, L"D:\\b.DAX", L"b.DAX"},
      {M::IsoToDax, L"E:\\old.iso", L"D:\\c.Dax", M::DaxToIso, L"D:\\c.ISO", L"c.ISO"},
      {M::CsoToIso, L"E:\\old.cso", L"D:\\\u5149\u76d8\\\u4e57x.iso", M::IsoToCso, L"D:\\\u5149\u76d8\\\u4e57x.CSO",
       L"\u4e57x.CSO"},  // D:\光盘\乗x.iso, split by character under GBK
      // The pair lacks it: the first pair that has it.
      {M::IsoToCso, L"E:\\old.iso", L"D:\\c.DAX", M::DaxToIso, L"D:\\c.ISO", L"c.ISO"},
      {M::DaxToCso, L"E:\\old.dax", L"D:\\d.iso", M::IsoToCso, L"D:\\d.CSO", L"d.CSO"},
      {M::IsoToDax, L"E:\\old.iso", L"D:\\e.cso", M::CsoToIso, L"D:\\e.ISO", L"e.ISO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(win::WideToUtf8(c.dropped));
    Prepare(c.before, c.earlier);
    Drop({c.dropped});
    ExpectTaken(c.after, c.dropped, c.target, c.saveName);
  }
  EXPECT_TRUE(plans_.empty());
}

TEST_F(DropTest, AnythingButOneImageFileIsRefusedAndChangesNothing) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // A folder, even one named like an image.
  const std::wstring folder = std::wstring(temp) + L"quarvel drop " + std::to_wstring(GetCurrentProcessId()) + L".iso";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  const std::wstring remedy = L"\n\n请拖入一个 ISO、CSO 或 DAX 文件。";
  struct Case {
    std::vector<std::wstring> dropped;
    std::wstring message;
  };
  const Case cases[] = {
      {{L"D:\\a.iso", L"D:\\b.iso"}, L"一次只能拖入一个文件，这次拖入了 2 个。" + remedy},
      {{L"D:\\a.iso", L"D:\\b.cso", L"D:\\notes.txt"}, L"一次只能拖入一个文件，这次拖入了 3 个。" + remedy},
      {{folder}, L"拖入的是一个文件夹，不是文件：\n\n" + folder + remedy},
      {{L"D:\\Games\\readme.TXT"}, L"无法转换拖入的文件：它的扩展名不是 .ISO、.CSO 或 .DAX。\n\nD:\\Games\\readme.TXT" + remedy},
      {{L"D:\\Games\\disc.iso.zip"},
       L"无法转换拖入的文件：它的扩展名不是 .ISO、.CSO 或 .DAX。\n\nD:\\Games\\disc.iso.zip" + remedy},
      // A name the ANSI code page cannot hold: the open dialog's message.
      {{L"D:\\\U0001F3C0.cso"}, vcl::TOpenDialog::UnrepresentablePathMessage(L"D:\\\U0001F3C0.cso")},
  };
  Prepare(ConversionMode::DaxToIso, L"D:\\keep.dax");
  const Shown before = ShownBy(*form_);
  for (const Case& c : cases) {
    SCOPED_TRACE(win::WideToUtf8(c.dropped.front()));
    boxes_.clear();
    Drop(c.dropped);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Text, c.message) << win::WideToUtf8(boxes_[0].Text);
    EXPECT_EQ(boxes_[0].Caption, L"Quarvel");
    EXPECT_EQ(boxes_[0].Owner, form_->Handle());
    EXPECT_EQ(boxes_[0].Flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_TRUE(ShownBy(*form_) == before);
  }
  EXPECT_TRUE(plans_.empty());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace quarvel::test
