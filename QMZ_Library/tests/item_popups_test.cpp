// The options dialog, the about box, the overwrite question and the device
// information popup, headless, each run by a script thread.
#include <gtest/gtest.h>

#include <string>

#include "QMZ_Library/QMZ_Dialog_SmallPopups.h"
#include "QMZ_Library/QMZ_Dialog_ToolConfig.h"
#include "QMZ_Library/QMZ_Ini.h"
#include "item_dialog_util.h"
#include "plat/commdlg.h"
#include "plat/version_stamp.h"
#include "secret_store.h"

namespace {

using QMZ::Dialog::QMZ_Dialog_DeviceInfoPopup;
using QMZ::Dialog::QMZ_Dialog_HelpAbout;
using QMZ::Dialog::QMZ_Dialog_OverPopup;
using QMZ::Dialog::QMZ_Dialog_ToolConfig;
using QMZ::Util::QMZ_Ini;
using namespace itemtest;

// An indeterminate check box is not BST_CHECKED, so it counts as unchecked.
bool Checked(HWND dialog, int id) { return ::SendMessage(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool Enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)); }

// A real click in the middle of a control (check boxes toggle themselves).
void ClickControl(HWND dialog, int id) {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(dialog, id), &r);
  // Aims six pixels inside the left edge at half height, where a check box has its box: a control
  // with left 100, top 50 and bottom 70 is clicked at (106, 60). The itemtest Click only posts a
  // command and would not toggle it.
  plat::input::Click(POINT{r.left + 6, (r.top + r.bottom) / 2});
}

// Stores a known set of settings under the dialog's own key before each test, so that a run can be
// judged by comparing Stored with StoredBefore. Both build the same one-line form and must change
// together.
class ToolConfig : public ItemDialogTest {
 protected:
  void SetUp() override {
    ItemDialogTest::SetUp();
    // Queued picker answers outlive a dialog, so one left unused must not reach the next test.
    plat::ClearPickerAnswers();
    // The music folder and an alternative to it exist, and "a file" is there to be refused as a
    // folder. The video and picture folders are only named in the settings and are not made.
    ASSERT_TRUE(plat::CreateFolders(P("music")).ok());
    ASSERT_TRUE(plat::CreateFolders(P("other")).ok());
    ASSERT_TRUE(plat::WriteFileAtomic(P("a file"), "x").ok());
    QMZ_Ini ini(QMZ_Dialog_ToolConfig::kSettingsKey);
    ini.bAutoLogin = 1;
    ini.bAutoStart = 0;
    ini.sLoginUID = "listener";
    ini.sLoginPWD = "Secret12";
    ini.sSaveFolder = P("music");
    ini.bSaveVideo = 1;
    ini.sSaveVideoFolder = P("videos");
    ini.sSaveImageFolder = P("pictures");
    // The settings must be on disk before a dialog is constructed, since it works on an object of
    // its own.
    ASSERT_TRUE(ini.Save());
  }
  void TearDown() override {
    plat::ClearPickerAnswers();
    ItemDialogTest::TearDown();
  }
  // What the settings hold, one line.
  static std::string Stored() {
    // Loads a fresh object, so the line shows what was really saved and not what a dialog still
    // holds in memory.
    QMZ_Ini ini(QMZ_Dialog_ToolConfig::kSettingsKey);
    return std::to_string(ini.bAutoLogin) + std::to_string(ini.bAutoStart) + std::to_string(ini.bSaveVideo) +
           std::to_string(ini.bSaveImage) + "|" + ini.sLoginUID + "|" + ini.sLoginPWD + "|" + ini.sSaveFolder + "|" +
           ini.sSaveVideoFolder + "|" + ini.sSaveImageFolder;
  }
  std::string StoredBefore() const {
    // The digits are automatic login, automatic start, save video and save image. SetUp does not
    // set the last one, so its 0 is the default.
    return "1010|listener|Secret12|" + P("music") + "|" + P("videos") + "|" + P("pictures");
  }
  // Runs the dialog; script gets its window.
  INT_PTR Run(const std::function<void(HWND)>& script) {
    // Each run constructs a new dialog, so it starts from the stored settings and not from the
    // edits of an earlier run. The dialog runs on the test's thread and the script on a second
    // one, which has ended when this returns.
    QMZ_Dialog_ToolConfig dialog(QMZ_Dialog_ToolConfig::IDD, nullptr);
    return RunModal([&] { return dialog.DoModal(); }, [&] { return dialog.GetSafeHwnd(); }, script);
  }
};

TEST_F(ToolConfig, ShowsTheSettingsMaskedAndEndsWithOkOrCancel) {
  std::string shown;
  // Each flag starts at the value that fails its check, so a script that did not run cannot pass.
  bool masked = false, loginOn = false, loginOff = true;
  const INT_PTR cancelled = Run([&](HWND w) {
    shown = std::string(Checked(w, QMZ_Dialog_ToolConfig::IDC_AUTO_LOGIN) ? "1" : "0") +
            (Checked(w, QMZ_Dialog_ToolConfig::IDC_AUTO_START) ? "1" : "0") +
            (Checked(w, QMZ_Dialog_ToolConfig::IDC_SAVE_VIDEO) ? "1" : "0") +
            (Checked(w, QMZ_Dialog_ToolConfig::IDC_SAVE_IMAGE) ? "1" : "0") + "|" +
            Text(w, QMZ_Dialog_ToolConfig::IDC_LOGIN_UID) + "|" + Text(w, QMZ_Dialog_ToolConfig::IDC_PASSWORD) + "|" +
            Text(w, QMZ_Dialog_ToolConfig::IDC_CONFIRM) + "|" + Text(w, QMZ_Dialog_ToolConfig::IDC_MUSIC_FOLDER);
    // A nonzero password character means that the edit draws it in place of the text. The text
    // itself can still be read, as the line above shows.
    masked = ::SendMessage(::GetDlgItem(w, QMZ_Dialog_ToolConfig::IDC_PASSWORD), EM_GETPASSWORDCHAR, 0, 0) != 0 &&
             ::SendMessage(::GetDlgItem(w, QMZ_Dialog_ToolConfig::IDC_CONFIRM), EM_GETPASSWORDCHAR, 0, 0) != 0;
    loginOn = Enabled(w, QMZ_Dialog_ToolConfig::IDC_LOGIN_UID) && Enabled(w, QMZ_Dialog_ToolConfig::IDC_PASSWORD) &&
              Enabled(w, QMZ_Dialog_ToolConfig::IDC_CONFIRM);
    // Unchecking the login disables its edits.
    ClickControl(w, QMZ_Dialog_ToolConfig::IDC_AUTO_LOGIN);
    // The click is handled on the dialog's thread, so the script waits for its effect before it
    // looks at all three edits.
    WaitFor([&] { return !Enabled(w, QMZ_Dialog_ToolConfig::IDC_LOGIN_UID); });
    // True if even one of the three edits is still enabled.
    loginOff = Enabled(w, QMZ_Dialog_ToolConfig::IDC_LOGIN_UID) || Enabled(w, QMZ_Dialog_ToolConfig::IDC_PASSWORD) ||
               Enabled(w, QMZ_Dialog_ToolConfig::IDC_CONFIRM);
    // Changes, then Cancel: nothing stored.
    ::SetDlgItemText(w, QMZ_Dialog_ToolConfig::IDC_LOGIN_UID, "someone");
    ::SetDlgItemText(w, QMZ_Dialog_ToolConfig::IDC_MUSIC_FOLDER, P("other").c_str());
    Click(w, IDCANCEL);
  });
  EXPECT_EQ(cancelled, IDCANCEL);
  EXPECT_EQ(shown, "1010|listener|Secret12|Secret12|" + P("music"));
  EXPECT_TRUE(masked);
  EXPECT_TRUE(loginOn);
  EXPECT_FALSE(loginOff);
  // The login box was unchecked as well, so an unchanged leading 1 shows that Cancel dropped the
  // check boxes along with the texts.
  EXPECT_EQ(Stored(), StoredBefore());

  // OK with the login unchecked: the disabled edits' contents are saved too.
  const INT_PTR ok = Run([&](HWND w) {
    // Cancel stored nothing, so this run starts from 1010 again. Clearing the login and checking
    // the images makes it 0011.
    ClickControl(w, QMZ_Dialog_ToolConfig::IDC_AUTO_LOGIN);
    WaitFor([&] { return !Checked(w, QMZ_Dialog_ToolConfig::IDC_AUTO_LOGIN); });
    ClickControl(w, QMZ_Dialog_ToolConfig::IDC_SAVE_IMAGE);
    WaitFor([&] { return Checked(w, QMZ_Dialog_ToolConfig::IDC_SAVE_IMAGE); });
    ::SetDlgItemText(w, QMZ_Dialog_ToolConfig::IDC_LOGIN_UID, "someone");
    ::SetDlgItemText(w, QMZ_Dialog_ToolConfig::IDC_PASSWORD, "NewPass1");
    ::SetDlgItemText(w, QMZ_Dialog_ToolConfig::IDC_CONFIRM, "NewPass1");
    ::SetDlgItemText(w, QMZ_Dialog_ToolConfig::IDC_MUSIC_FOLDER, P("other").c_str());
    ::SetDlgItemText(w, QMZ_Dialog_ToolConfig::IDC_IMAGE_FOLDER, P("not there").c_str());
    Click(w, IDOK);
  });
  EXPECT_EQ(ok, IDOK);
  // The picture folder is accepted although it does not exist; the next test shows that the music
  // folder has to.
  EXPECT_EQ(Stored(), "0011|someone|NewPass1|" + P("other") + "|" + P("videos") + "|" + P("not there"));
  // The password is kept in the secret store, never in the settings hive.
  const std::string hive = ReadAll(plat::Join(P("config"), "HKCU.hive"));
  // ReadAll returns an empty string when reading fails, and the search below would then pass
  // without having looked at anything.
  ASSERT_FALSE(hive.empty());
  EXPECT_EQ(hive.find("NewPass1"), std::string::npos);
}

// Each refusal tells the user and keeps the dialog open with the entries.
TEST_F(ToolConfig, RefusalsKeepTheDialogOpen) {
  // The password and music fields hold what the script enters and what must still be in the edits
  // after the refusal. The message is the string resource that the box has to show.
  struct Case {
    const char* name;
    const char* password;
    const char* confirm;
    std::string music;
    bool breakSecrets;
    UINT message;
  };
  // The first row differs only in the case of one letter, so the comparison must be exact. The
  // last row has valid entries, so its refusal can come only from the save.
  const Case cases[] = {
      {"passwords differ in case", "Secret12", "secret12", P("music"), false, 5224},
      {"music folder is a file", "Secret12", "Secret12", P("a file"), false, 5226},
      {"music folder does not exist", "Secret12", "Secret12", P("none"), false, 5226},
      {"the settings cannot be saved", "Changed1", "Changed1", P("music"), true, 5229},
  };
  // This folder holds the stored password, so replacing it with a file makes the save of a changed
  // password fail.
  const std::string secrets = plat::Parent(QMZ::Util::secret::FilePath(QMZ_Dialog_ToolConfig::kSettingsKey, "login-password"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.breakSecrets) {
      // The secrets folder cannot be made: a file stands in its place (the
      // stored password waits beside it).
      ASSERT_TRUE(plat::MoveFile(secrets, secrets + ".kept", false).ok());
      ASSERT_TRUE(plat::WriteFileAtomic(secrets, "not a folder").ok());
    }
    std::string told, kept;
    bool open = false;
    // The script presses OK, reads and closes the message box, looks at the dialog and then
    // cancels it. The result is therefore IDCANCEL in each row; IDOK would mean that the refused
    // entries were accepted.
    const INT_PTR result = Run([&](HWND w) {
      ::SetDlgItemText(w, QMZ_Dialog_ToolConfig::IDC_PASSWORD, c.password);
      ::SetDlgItemText(w, QMZ_Dialog_ToolConfig::IDC_CONFIRM, c.confirm);
      ::SetDlgItemText(w, QMZ_Dialog_ToolConfig::IDC_MUSIC_FOLDER, c.music.c_str());
      // The press is posted, not sent, so the script is free to answer the message box that opens
      // while the dialog handles it.
      Click(w, IDOK);
      told = AnswerBox(w);
      open = ::IsWindowVisible(w);
      kept = Text(w, QMZ_Dialog_ToolConfig::IDC_PASSWORD) + "|" + Text(w, QMZ_Dialog_ToolConfig::IDC_MUSIC_FOLDER);
      Click(w, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // AnswerBox joins the lines of the box with spaces, so the wrapping of the message does not
    // matter.
    EXPECT_EQ(told, Res(c.message));
    EXPECT_TRUE(open);
    EXPECT_EQ(kept, std::string(c.password) + "|" + c.music);
    if (c.breakSecrets) {
      ASSERT_TRUE(plat::DeleteFile(secrets).ok());
      ASSERT_TRUE(plat::MoveFile(secrets + ".kept", secrets, false).ok());
    }
    // Holds for the failed save too: the old password is still the stored one.
    EXPECT_EQ(Stored(), StoredBefore());
  }
}

// Each browse button must fill its own edit and no answer may be lost between rounds. The dialog
// is cancelled every time, so each row starts from the settings of SetUp; that is why the last row
// can expect the original music folder after the first row picked another.
TEST_F(ToolConfig, BrowsingFillsTheEditOfItsButton) {
  struct Case {
    int button, edit;
    std::vector<std::string> answer;  // empty: cancelled
    std::string shown;
  };
  const Case cases[] = {
      {QMZ_Dialog_ToolConfig::IDC_BROWSE_MUSIC, QMZ_Dialog_ToolConfig::IDC_MUSIC_FOLDER, {P("other")}, P("other")},
      {QMZ_Dialog_ToolConfig::IDC_BROWSE_VIDEO, QMZ_Dialog_ToolConfig::IDC_VIDEO_FOLDER, {P("other")}, P("other")},
      {QMZ_Dialog_ToolConfig::IDC_BROWSE_IMAGE, QMZ_Dialog_ToolConfig::IDC_IMAGE_FOLDER, {P("other")}, P("other")},
      {QMZ_Dialog_ToolConfig::IDC_BROWSE_MUSIC, QMZ_Dialog_ToolConfig::IDC_MUSIC_FOLDER, {}, P("music")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // The answer has to be queued before the button is pressed, because no user is there to work
    // the picker.
    plat::QueuePickerAnswer(c.answer);
    std::string shown;
    Run([&](HWND w) {
      Click(w, c.button);
      WaitFor([&] { return Text(w, c.edit) == c.shown; }, 1500);
      shown = Text(w, c.edit);
      Click(w, IDCANCEL);
    });
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(ToolConfig, LooksAsDesigned) {
  for (const char* language : {"English", "Korean"}) {
    SCOPED_TRACE(language);
    // The language is chosen before the dialog is constructed, and TearDown returns to English for
    // the tests that follow.
    plat::SetResourceHandle(std::string(language) == "Korean" ? dlgtest::Korean() : dlgtest::English());
    Run([&](HWND w) {
      ::SetDlgItemText(w, QMZ_Dialog_ToolConfig::IDC_MUSIC_FOLDER, "/home/listener/Music");
      ::SetDlgItemText(w, QMZ_Dialog_ToolConfig::IDC_VIDEO_FOLDER, "/home/listener/Videos");
      ::SetDlgItemText(w, QMZ_Dialog_ToolConfig::IDC_IMAGE_FOLDER, "/home/listener/Pictures");
      // The real folders lie in a temporary folder whose name changes, so the fixed paths above
      // keep the image the same from run to run. Each language has its own golden image.
      ExpectGolden(w, std::string("ToolConfig_") + language);
      Click(w, IDCANCEL);
    });
  }
}

// ---- the about box ----

class HelpAbout : public ItemDialogTest {};

TEST_F(HelpAbout, VersionFromTheProgramsStamp) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* shown;
  };
  // The literal is split after \x7f because E is a hexadecimal digit and would be read as part of
  // the escape. The final null is added as a string of its own, since one inside a literal would
  // end the conversion to std::string.
  const Case cases[] = {
      {"dots become underscores", std::string("\x7f" "ELF...") + "QMZ-FILE-VERSION 3.1.20.7" + std::string(1, '\0'),
       "3_1_20_7"},
      {"no stamp", "just bytes", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(plat::WriteFileAtomic(P("program"), c.bytes).ok());
    EXPECT_EQ(QMZ_Dialog_HelpAbout::VersionText(P("program")), c.shown);
  }
  // A file that cannot be read gives the same empty text as one without a stamp, so a caller
  // cannot tell them apart.
  EXPECT_EQ(QMZ_Dialog_HelpAbout::VersionText(P("missing")), "");

  // The box shows the running program's stamp, in either edition, and ends
  // with OK or Esc.
  auto stamp = plat::ReadVersionStamp(plat::RunningProgramPath());
  // Asserted first because the four numbers are read from the result below.
  ASSERT_TRUE(stamp.ok());
  const std::string expected = Res(1319) + " : " + std::to_string((*stamp)[0]) + "_" + std::to_string((*stamp)[1]) +
                               "_" + std::to_string((*stamp)[2]) + "_" + std::to_string((*stamp)[3]);
  for (int edition : {1, 0}) {
    // Zero stands for ending the box with its OK button; any other value is the key to press.
    for (UINT key : {0u, static_cast<UINT>(VK_ESCAPE)}) {
      SCOPED_TRACE("edition " + std::to_string(edition) + (key ? ", Esc" : ", OK"));
      QMZ_Dialog_HelpAbout about(nullptr);
      // The edition is set before DoModal, so it is known when the box is built.
      about.m_bKoreanEdition = edition;
      std::string shown;
      bool picture = false;
      const INT_PTR result = RunModal([&] { return about.DoModal(); }, [&] { return about.GetSafeHwnd(); }, [&](HWND w) {
        shown = Text(w, QMZ_Dialog_HelpAbout::IDC_VERSION);
        HWND pic = ::GetDlgItem(w, QMZ_Dialog_HelpAbout::IDC_PICTURE);
        // A nonzero answer is the handle of a bitmap, so the control exists and also has a picture
        // loaded, in both editions.
        picture = pic && ::SendMessage(pic, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
        if (key)
          Key(key);
        else
          Click(w, IDOK);
      });
      // Esc ends the box as a cancel, although it offers nothing to undo.
      EXPECT_EQ(result, key ? IDCANCEL : IDOK);
      EXPECT_EQ(shown, expected);
      EXPECT_TRUE(picture);
    }
  }
}

TEST_F(HelpAbout, LooksAsDesigned) {
  for (int edition : {1, 0}) {
    QMZ_Dialog_HelpAbout about(nullptr);
    about.m_bKoreanEdition = edition;
    RunModal([&] { return about.DoModal(); }, [&] { return about.GetSafeHwnd(); }, [&](HWND w) {
      // A fixed version: the golden image outlives version changes.
      ::SetDlgItemText(w, QMZ_Dialog_HelpAbout::IDC_VERSION, (Res(1319) + " : 1_0_0_1").c_str());
      // The image depends on the edition, not on the language: both runs use the English resources
      // from SetUp.
      ExpectGolden(w, edition ? "HelpAbout_KoreanEdition" : "HelpAbout_International");
      Click(w, IDOK);
    });
  }
}

// ---- the overwrite question ----

class OverPopup : public ItemDialogTest {};

TEST_F(OverPopup, EachAnswerSetsItsFlags) {
  // The flags are given before and after, so a row can show that an answer clears a flag as well
  // as sets one.
  struct Case {
    const char* name;
    int button;  // 0: Esc
    int oneBefore, allBefore;
    INT_PTR result;
    int one, all;
  };
  // Each of the two overwrite buttons starts with the other one's flag set: "this file" goes from
  // 0 and 1 to 1 and 0. Cancelling touches neither flag, so a caller must look at the result
  // before it trusts them.
  const Case cases[] = {
      {"this file", QMZ_Dialog_OverPopup::IDC_ONE, 0, 1, IDOK, 1, 0},
      {"all files", QMZ_Dialog_OverPopup::IDC_ALL, 1, 0, IDOK, 0, 1},
      {"cancel, fresh", IDCANCEL, 0, 0, IDCANCEL, 0, 0},
      {"cancel keeps the flags", IDCANCEL, 1, 1, IDCANCEL, 1, 1},
      {"Esc", 0, 0, 0, IDCANCEL, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMZ_Dialog_OverPopup question(nullptr);
    // A new question has both flags cleared.
    EXPECT_EQ(question.m_bOneOver + question.m_bAllOver, 0);
    question.m_strText = "song.mp3 exists. Overwrite it?";
    question.m_bOneOver = c.oneBefore;
    question.m_bAllOver = c.allBefore;
    std::string shown;
    const INT_PTR result = RunModal([&] { return question.DoModal(); }, [&] { return question.GetSafeHwnd(); },
                                    [&](HWND w) {
      shown = Text(w, QMZ_Dialog_OverPopup::IDC_TEXT);
      // The buttons are posted as commands, while Esc goes through the keyboard input and so also
      // tests that the dialog handles the key.
      if (c.button)
        Click(w, c.button);
      else
        Key(VK_ESCAPE);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(question.m_bOneOver, c.one);
    EXPECT_EQ(question.m_bAllOver, c.all);
    EXPECT_EQ(shown, "song.mp3 exists. Overwrite it?");
  }
}

TEST_F(OverPopup, LooksAsDesigned) {
  for (const char* language : {"English", "Korean"}) {
    SCOPED_TRACE(language);
    const bool korean = std::string(language) == "Korean";
    plat::SetResourceHandle(korean ? dlgtest::Korean() : dlgtest::English());
    QMZ_Dialog_OverPopup question(nullptr);
    // The question is the caller's text, so changing the resources does not translate it and the
    // test supplies it in both languages.
    question.m_strText = korean ? "음악 폴더에 \"Night Train.mp3\" 파일이 이미 있습니다. 덮어쓰시겠습니까?"
                                : "\"Night Train.mp3\" is already in the music folder. Overwrite it?";
    RunModal([&] { return question.DoModal(); }, [&] { return question.GetSafeHwnd(); }, [&](HWND w) {
      ExpectGolden(w, korean ? "OverPopup_QuestionKorean" : "OverPopup_Question");
      Click(w, IDCANCEL);
    });
  }
}

// ---- the device information ----

class DeviceInfoPopup : public ItemDialogTest {
 protected:
  static CString LongText() {
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "Line " + std::to_string(i) + ": model N-" + std::to_string(100 + i) + "\n";
    return text.c_str();
  }
};

// Scrolls down by the bar and back up by the wheel, and checks that the text and the bar agree
// after each way. The script records a position after every step, and the checks follow once the
// dialog has closed.
TEST_F(DeviceInfoPopup, TextScrollsWithItsBar) {
  QMZ_Dialog_DeviceInfoPopup info(nullptr);
  info.SetDeviceInfo(LongText());
  std::string shown;
  // The starting values fail their checks if the script does not run; the last two differ so that
  // they cannot match each other by accident.
  int maxTop = 0, afterLine = -1, afterPage = -1, afterBottom = -1, barPos = -1, wheeled = -1, barAfterWheel = -2;
  const INT_PTR result = RunModal([&] { return info.DoModal(); }, [&] { return info.GetSafeHwnd(); }, [&](HWND w) {
    shown = Text(w, QMZ_Dialog_DeviceInfoPopup::IDC_TEXT);
    maxTop = info.GetMaxTopLine();
    HWND bar = ::GetDlgItem(w, static_cast<int>(QMZ_Dialog_DeviceInfoPopup::IDC_SCROLLBAR));
    // Screen coordinates, taken once and used for all the clicks below: 5 pixels above the bottom
    // edge lies the lower arrow, 20 pixels above it the channel.
    RECT r{};
    ::GetWindowRect(bar, &r);
    // The lower arrow: one line.
    plat::input::Click(POINT{(r.left + r.right) / 2, r.bottom - 5});
    WaitFor([&] { return info.GetTopLine() == 1; });
    afterLine = info.GetTopLine();
    // The channel below the thumb: a page.
    plat::input::Click(POINT{(r.left + r.right) / 2, r.bottom - 20});
    WaitFor([&] { return info.GetTopLine() > 1; });
    afterPage = info.GetTopLine();
    // The thumb dragged to the bottom: the last line.
    for (int i = 0; i < 60 && info.GetTopLine() < maxTop; ++i) {
      // The bottom is reached by clicking the channel again and again, at most 60 times, until the
      // top line equals maxTop. The condition that is always false turns WaitFor into a short
      // pause in which the dialog can handle the click.
      plat::input::Click(POINT{(r.left + r.right) / 2, r.bottom - 20});
      WaitFor([] { return false; }, 20);
    }
    afterBottom = info.GetTopLine();
    // The position of the bar is the number of the top line, so at the bottom it must equal
    // maxTop.
    barPos = info.ScrollBar().GetPos();
    // The wheel, which the text takes itself, scrolls it back up; the bar follows.
    ::SendMessage(::GetDlgItem(w, QMZ_Dialog_DeviceInfoPopup::IDC_TEXT), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    // One notch with a positive delta scrolls up.
    WaitFor([&] { return info.GetTopLine() < maxTop; });
    wheeled = info.GetTopLine();
    // The text scrolls first and the bar is brought into line afterwards, so the bar needs a wait
    // of its own.
    WaitFor([&] { return info.ScrollBar().GetPos() == wheeled; });
    barAfterWheel = info.ScrollBar().GetPos();
    Click(w, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(shown, std::string(LongText()));
  EXPECT_GT(maxTop, 10);
  EXPECT_EQ(afterLine, 1);
  EXPECT_GT(afterPage, 1);
  EXPECT_EQ(afterBottom, maxTop);
  EXPECT_EQ(barPos, maxTop);
  // One notch is three lines: from a maxTop of 25 the text would go back to 22.
  EXPECT_EQ(wheeled, maxTop - 3);
  EXPECT_EQ(barAfterWheel, wheeled);
}

TEST_F(DeviceInfoPopup, CancelAndLooks) {
  QMZ_Dialog_DeviceInfoPopup info(nullptr);
  info.SetDeviceInfo(LongText());
  const INT_PTR result = RunModal([&] { return info.DoModal(); }, [&] { return info.GetSafeHwnd(); }, [&](HWND w) {
    // The image is compared before Esc, which closes the popup. Nothing has been scrolled, so it
    // shows the start of the text.
    ExpectGolden(w, "DeviceInfoPopup_Text");
    Key(VK_ESCAPE);
  });
  EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
