// The store's clients on the engine: the text downloaders, the form POST
// client, and the protected-file downloader, against the loopback server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <mutex>

#include "QMZ_HttpDown_DRMFile.h"
#include "QMZ_HttpDown_Text.h"
#include "QMZ_HttpPostData.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/loopback_server.h"
#include "plat/path.h"
#include "plat/settings.h"
#include "report_window.h"
#include "store_test_util.h"

namespace {

using namespace QMZ::HttpDown;
using httpdowntest::ReportWindow;
using plat::net::testing::LoopbackServer;
using plat::net::testing::Reply;

// These tests run the store's download clients against a loopback server and compare the window
// messages they report, named here by their codes, with the expected sequence. A test serves
// replies, starts a client on the window of w_ and pumps messages until the job is over; hooks set
// on w_ act as the owner and may answer a report or change the job while it is handled. Message
// boxes are caught by RecordBox and read through TakeBoxes. HttpDownTextTest holds this common
// ground, and the form POST and protected-file fixtures build on it. Its SetUp must run first,
// since it sets the folders and starts the server.
constexpr UINT S = 14025, C = 14026, T = 14027, E = 14028, R = 14029, FS = 14030, FE = 14031;

// Guards g_boxes, so that a box raised on a worker thread can be recorded while the test's thread
// reads the list.
std::mutex g_box_mutex;
std::vector<std::string> g_boxes;
// Stands in for the real message box, so no test waits for a click. It stores "caption|text|style"
// and answers 1, the value of IDOK.
int RecordBox(HWND, const char* text, const char* caption, UINT style) {
  std::lock_guard lk(g_box_mutex);
  g_boxes.push_back(std::string(caption) + "|" + text + "|" + std::to_string(style));
  return 1;
}
// Hands over the recorded boxes and leaves the list empty, so each check sees only what came since
// the last call.
std::vector<std::string> TakeBoxes() {
  std::lock_guard lk(g_box_mutex);
  return std::exchange(g_boxes, {});
}

// Makes a reply with the given body and leaves the other fields at their defaults; tests that need
// a cut or chunked reply change it afterwards.
Reply Body(std::string body) {
  Reply r;
  r.body = std::make_shared<const std::string>(std::move(body));
  return r;
}

class HttpDownTextTest : public testing::Test {
 protected:
  void SetUp() override {
    auto dir = plat::UniqueTempFolder("storedl");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    // Settings, temporary files and registry of this test alone.
    ::setenv("QMZ_CONFIG_DIR", plat::Join(dir_, "config").c_str(), 1);
    ::setenv("QMZ_TEMP_DIR", plat::Join(dir_, "tmp").c_str(), 1);
    ASSERT_TRUE(server_.Start());
    SetMessageBoxHandler(&RecordBox);
    // g_boxes is global and outlives a test, so boxes left by an earlier one are dropped here.
    TakeBoxes();
  }
  void TearDown() override { SetMessageBoxHandler(nullptr); }
  // Writes the whole suite settings file anew, so settings from an earlier call are gone.
  void Configure(const std::string& text) {
    ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(plat::ConfigFolder(), plat::kSuiteConfigFile), text));
  }
  // Starts the job and pumps until it has reported its end and its worker has stopped. Both are
  // needed: the end report can arrive while the worker is still finishing, and the caller may
  // destroy the downloader right after this returns.
  std::vector<UINT> RunJob(QMZ_HttpDown& d) {
    EXPECT_EQ(d.Start(w_.hwnd()), S_OK);
    EXPECT_TRUE(ReportWindow::PumpUntil([&] { return w_.Ended() && !d.IsRunning(); }));
    return w_.Sequence();
  }

  LoopbackServer server_;
  ReportWindow w_;
  std::string dir_;
};

// ---- text downloaders ----

TEST_F(HttpDownTextTest, FetchesFreshAnswers) {
  const std::string answer(250000, 'x');
  server_.Serve("/call.asp", Body(answer));
  QMZ_HttpDown_Text d;
  // The server is given the path without the query; the query is recorded on its own and compared
  // further down.
  ASSERT_EQ(d.SetURL(server_.Url("/call.asp?pageId=01380").c_str()), 0);
  std::string got;
  // The text is copied while the completion report is being handled. Returning nullopt leaves the
  // answer to the window.
  w_.SetHook([&](UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == C) got = d.GetItem().GetText();
    return std::nullopt;
  });
  auto seq = RunJob(d);
  EXPECT_EQ(seq.front(), S);
  EXPECT_EQ(seq.back(), C);
  // The body is large enough to arrive in several blocks, and each block gives a progress report;
  // the exact number is left open.
  EXPECT_GE(std::count(seq.begin(), seq.end(), R), 3);
  EXPECT_EQ(got, answer);
  EXPECT_EQ(d.GetReceivedSizeText(), "250000");
  // The same address twice: both reach the server, asking for no cache.
  w_.Clear();
  EXPECT_EQ(d.SetURL(nullptr), 0);  // keeps the address
  RunJob(d);
  ASSERT_EQ(server_.RequestCount("/call.asp"), 2);
  for (const auto& r : server_.Requests()) {
    EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
    EXPECT_EQ(r.query, "pageId=01380");
    EXPECT_EQ(r.Header("User-Agent"), "QMZ_HttpDown_Text Session");
  }
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(HttpDownTextTest, FailuresEndWithAnError) {
  struct Case {
    const char* name;
    Reply reply;
    const char* box;  // nullptr: no box
  };
  Reply cut = Body(std::string(5000, 'a'));
  // The connection ends after 1,000 of the 5,000 bytes. The status is a good one, so the failure
  // shows only while reading, and no box is expected.
  cut.cut_after = 1000;
  const Case cases[] = {
      {"404", Reply::Text("no", 404), "URL경로를 찾을 수 없습니다."},
      {"500", Reply::Text("no", 500), "서버에서 알수없는 에러가 발생하였습니다."},
      {"304", Reply::Text("", 304), "304 에러: 서버에 접근할 수 없습니다."},
      {"cut short", cut, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w_.Clear();
    server_.Serve("/p", c.reply);
    QMZ_HttpDown_Text d;
    d.SetURL(server_.Url("/p").c_str());
    const auto seq = RunJob(d);
    EXPECT_EQ(seq.back(), E);
    EXPECT_FALSE(w_.Has(C));
    // wParam carries the address of the QMZ_HttpDown base. The cast to the base comes first
    // because a base pointer can differ from the pointer to the derived object.
    EXPECT_EQ(w_.Of(E).back().wp, reinterpret_cast<WPARAM>(static_cast<QMZ_HttpDown*>(&d)));
    const auto boxes = TakeBoxes();
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      // Only the message text is compared; caption and style may differ.
      EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
  {
    SCOPED_TRACE("no server at all");
    w_.Clear();
    // Starting a server, noting its address and stopping it gives a port that was free a moment
    // ago and now has no listener.
    plat::net::testing::LoopbackServer gone;
    ASSERT_TRUE(gone.Start());
    const std::string url = gone.Url("/x");
    gone.Stop();
    QMZ_HttpDown_Text d;
    d.SetURL(url.c_str());
    EXPECT_EQ(RunJob(d), (std::vector<UINT>{S, E}));
  }
}

TEST_F(HttpDownTextTest, Synchronous) {
  server_.Serve("/song", Body("<?xml version=\"1.0\"?><qmz/>"));
  server_.Serve("/missing", Reply::Text("no", 404));
  QMZ_HttpDown_Text_ST ok(server_.Url("/song"));
  // Download does its work within the call and returns the result, so no window, job or pumping is
  // needed.
  EXPECT_EQ(ok.Download(), 0);
  EXPECT_EQ(ok.GetText(), "<?xml version=\"1.0\"?><qmz/>");
  // Five statuses have a code of their own; 502 stands for the rest, which share
  // HTTPDOWN_E_STATUS.
  const std::pair<int, HRESULT> statuses[] = {{400, HTTPDOWN_E_BAD_REQUEST}, {404, HTTPDOWN_E_NOT_FOUND},
                                              {405, HTTPDOWN_E_NOT_ALLOWED}, {500, HTTPDOWN_E_SERVER},
                                              {503, HTTPDOWN_E_BUSY},       {502, HTTPDOWN_E_STATUS}};
  for (const auto& [status, code] : statuses) {
    SCOPED_TRACE(status);
    // Serving the same path again replaces the reply of the round before.
    server_.Serve("/s", Reply::Text("x", status));
    QMZ_HttpDown_Text_ST st(server_.Url("/s"));
    EXPECT_EQ(st.Download(), code);
  }
  Reply cut = Body(std::string(5000, 'a'));
  cut.cut_after = 1000;
  server_.Serve("/cut", cut);
  QMZ_HttpDown_Text_ST st(server_.Url("/cut"));
  EXPECT_EQ(st.Download(), HTTPDOWN_E_QUERY_DATA);
  EXPECT_EQ(st.GetText(), std::string(1000, 'a'));  // what arrived is kept
  EXPECT_TRUE(TakeBoxes().empty());
}

// ---- form POST client ----

TEST(HttpDownPostParse, ParseUrlTable) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    const char* path;
    int port;
  };
  // Scheme and host come out in capitals while the path keeps its case, query included. Without a
  // port the scheme decides: 443 for HTTPS, otherwise 80. In "/a:b" the part before the colon is
  // taken as the scheme, "/A", and the rest as the host, which leaves no path.
  const Case cases[] = {
      {"/down/allDownBegin.asp", "HTTP", "", "/down/allDownBegin.asp", 80},
      {"http://store.example.com:8080/down/x.asp?a=B", "HTTP", "STORE.EXAMPLE.COM", "/down/x.asp?a=B", 8080},
      {"https://store.example.com/down/x.asp", "HTTPS", "STORE.EXAMPLE.COM", "/down/x.asp", 443},
      {"/a:b", "/A", "B", "", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const ParsedURL p = ParseURL(c.url);
    EXPECT_EQ(p.scheme, c.scheme);
    EXPECT_EQ(p.host, c.host);
    EXPECT_EQ(p.path, c.path);
    EXPECT_EQ(p.port, c.port);
  }
}

class HttpDownPostTest : public HttpDownTextTest {
 protected:
  void SetUp() override {
    HttpDownTextTest::SetUp();
    // After the base's settings folder: the cipher registers in a folder of its own.
    cipher_ = std::make_unique<storetest::Cipher>();
  }
  // Builds one song record. Price and charged are enciphered and downloadable is plain, as the
  // parser expects. The file size is 1000 + id, so a size in a result tells which song it came
  // from.
  std::string Song(int id, int price, bool downloadable, bool charged, const char* title = "제목") {
    return "<song id=\"" + std::to_string(id) + "\"><title>" + title + "</title><artist_name>가수/밴드</artist_name>"
           "<file_type>mp3</file_type><file_size>" + std::to_string(1000 + id) + "</file_size><price>" +
           cipher_->Simple(std::to_string(price)) + "</price><downloadable>" + (downloadable ? "1" : "0") +
           "</downloadable><charged>" + cipher_->Simple(charged ? "1" : "0") + "</charged></song>";
  }
  // Wraps song records in a whole answer with the user's cash and login, both enciphered.
  std::string Answer(const std::string& songs, int cash = 3000, bool login = true) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><qmz><head><user><user_cash>" +
           cipher_->Simple(std::to_string(cash)) + "</user_cash><user_login>" + cipher_->Simple(login ? "1" : "0") +
           "</user_login></user></head><body><songs>" + songs + "</songs></body></qmz>";
  }
  // Runs one request and waits only for the worker to stop, not for an end report, because some
  // addresses produce no report at all. The results are then read from post and w_.
  HRESULT Send(QMZ_HttpPostData& post, const std::string& url, LRESULT kind) {
    w_.Clear();
    post.SetRequestURL(url.c_str());
    post.SetFormData("songIds=1%2C2&kind=3");
    // Set before each request so that a test can see the client clear it.
    post.m_bPending = true;
    // The client asks its owner for the kind of request through this message. kind is captured by
    // value because the hook stays in w_ after Send returns.
    w_.SetHook([kind](UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (msg == WM_QMZ_POSTDATA_GETKIND) return kind;
      return std::nullopt;
    });
    EXPECT_EQ(post.Start(w_.hwnd()), S_OK);
    EXPECT_TRUE(ReportWindow::PumpUntil([&] { return !post.IsRunning(); }));
    return 0;
  }
  // A pointer, so that it can be built after the base's SetUp. A plain member would register the
  // service first, and SetUp would then move QMZ_CONFIG_DIR away from that registration.
  std::unique_ptr<storetest::Cipher> cipher_;
};

TEST_F(HttpDownPostTest, SummaryOfTheListedSongs) {
  // The four songs cover each mix of downloadable and charged: 11 is only downloadable, 12 only
  // charged, 13 neither and 14 both.
  server_.Serve("/down/downSongList.asp",
                Body(Answer(Song(11, 500, true, false) + Song(12, 700, false, true) + Song(13, 900, false, false) +
                            Song(14, 300, true, true, "마지막 \"곡\"?"))));
  QMZ_HttpPostData post;
  Send(post, server_.Url("/down/downSongList.asp"), 1);
  EXPECT_FALSE(w_.Has(S));  // the form POST client sends no start
  ASSERT_EQ(w_.Of(C).size(), 1u);
  EXPECT_EQ(w_.Of(C)[0].lp, 2);
  // Kind 1 takes a song that is downloadable or charged, so 11, 12 and 14 count and 13 is left
  // out.
  EXPECT_EQ(post.m_nItemCount, 3);
  // Ids are joined without separators, eight digits each and padded with zeros: 00000011,
  // 00000012, 00000014. Prices below take four digits each: 0500, 0700, 0300. A longer number
  // would shift those after it.
  EXPECT_EQ(post.m_sIDs, "000000110000001200000014");
  EXPECT_EQ(post.m_sPrices, "050007000300");
  // Of the three songs taken only 11 is not yet charged, so its 500 is the whole sum.
  EXPECT_EQ(post.m_nTotalPrice, 500);  // charged songs add nothing
  EXPECT_EQ(post.m_nCash, 3000);
  EXPECT_EQ(post.m_bLogin, 1);
  // Size and file name are those of the last song taken, here 14: 1000 + 14.
  EXPECT_EQ(post.m_nLastSize, 1014);
  // Characters that a file name cannot hold are replaced: double quotes become single ones, and
  // the slash in the artist name becomes an underscore. The title comes first, then the artist,
  // then the file type as extension.
  EXPECT_EQ(post.m_sLastFileName, "마지막 '곡'__가수_밴드.mp3");
  EXPECT_FALSE(post.m_bPending);
  const auto req = server_.Requests().at(0);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.body, "songIds=1%2C2&kind=3");
  EXPECT_EQ(req.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(req.Header("User-Agent"), "QuilAgent");

  // Kind 4 takes every song; a second request stands alone.
  Send(post, server_.Url("/down/downSongList.asp"), 4);
  EXPECT_EQ(post.m_nItemCount, 4);
  // Songs 11 and 13 are the ones not charged. The count of 4 rather than 7 shows that the first
  // result was cleared.
  EXPECT_EQ(post.m_nTotalPrice, 500 + 900);
}

TEST_F(HttpDownPostTest, EmptyAnswersFailuresAndAddresses) {
  server_.Serve("/empty", Body(Answer("", 1234, false)));
  QMZ_HttpPostData post;
  // Set to 1 while the answer says 0, so that the check below can tell a kept value from one that
  // was read.
  post.m_bLogin = 1;
  Send(post, server_.Url("/empty"), 1);
  EXPECT_EQ(w_.Sequence(), (std::vector<UINT>{C}));
  EXPECT_EQ(post.m_nItemCount, 0);
  EXPECT_EQ(post.m_nCash, 1234);
  EXPECT_EQ(post.m_bLogin, 1);  // kept: the answer lists no song
  EXPECT_TRUE(post.m_sIDs.empty());

  // Not a store document at all.
  server_.Serve("/junk", Reply::Text("<html>oops</html>", 500));
  Send(post, server_.Url("/junk"), 1);
  // Status 500 and a body that is no store document still end with the completion report; only a
  // failed connection or address gives an error report.
  EXPECT_EQ(w_.Sequence(), (std::vector<UINT>{C}));

  // A scheme other than http(s): nothing is sent, nothing reported.
  Send(post, "/a:b", 1);
  EXPECT_TRUE(w_.Sequence().empty());
  Send(post, "ftp://127.0.0.1/x", 1);
  EXPECT_TRUE(w_.Sequence().empty());

  // No server there: 14028 with the failure code.
  plat::net::testing::LoopbackServer gone;
  ASSERT_TRUE(gone.Start());
  const std::string url = gone.Url("/x");
  gone.Stop();
  Send(post, url, 1);
  ASSERT_EQ(w_.Sequence(), (std::vector<UINT>{E}));
  EXPECT_EQ(w_.Of(E)[0].lp, HRESULT_FROM_WIN32(plat::net::ERROR_INTERNET_CANNOT_CONNECT));

  // A path alone goes to the store server of the settings, on its port.
  server_.Serve("/down/albumDownList.asp", Body(Answer(Song(1, 100, true, false))));
  // The server's address includes its port, so the setting must carry the port through to the
  // request.
  Configure("[MusicStore]\nStoreServer=" + server_.Url("") + "\n");
  // Earlier requests are forgotten, so the count below covers this one alone.
  server_.ClearRecords();
  Send(post, "/down/albumDownList.asp", 1);
  EXPECT_EQ(post.m_nItemCount, 1);
  EXPECT_EQ(server_.RequestCount("/down/albumDownList.asp"), 1);
  // Unset, it fails.
  Configure("[MusicStore]\nStoreServer=\n");
  Send(post, "/down/albumDownList.asp", 1);
  EXPECT_EQ(w_.Sequence(), (std::vector<UINT>{E}));
}

// ---- protected-file downloader ----

class HttpDownDrmTest : public HttpDownTextTest {
 protected:
  // The place where a download is kept until its owner moves it, in the QMZ_Temp folder below this
  // test's own temporary folder.
  std::string TempPath(const std::string& name) { return plat::Join(plat::Join(plat::TempFolder(), "QMZ_Temp"), name); }
};

TEST_F(HttpDownDrmTest, FinalAndTemporaryPathsAndTheHold) {
  const std::string song(30000, 's');
  server_.Serve("/a.wma", Body(song));
  server_.Serve("/b.mp3", Body(std::string(100, 'b')));
  const std::string music = plat::Join(dir_, "Music");
  QMZ_HttpDown_DRMFile d;
  // Name and extension are given in mixed case on purpose: the final path comes out with the file
  // name in lower case and the folder unchanged.
  ASSERT_EQ(d.AddItem(server_.Url("/a.wma").c_str(), plat::Join(music, "Artist - Title.WMA").c_str(), 0), 0);
  ASSERT_EQ(d.AddItem(server_.Url("/b.mp3").c_str(), plat::Join(music, "가수 - 노래.MP3").c_str(), 0), 0);
  std::vector<std::string> finals, temps;
  std::vector<bool> held;
  w_.SetHook([&](UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The final path is already set when a file's start is reported, so an owner can read or
    // change it here.
    if (msg == FS) finals.push_back(d.GetFinalPath());
    if (msg == FE) {
      temps.push_back(d.GetCurrentTempPath());
      // At the end report the file is complete but still under its temporary name; moving it to
      // the final path is the owner's task.
      EXPECT_TRUE(plat::FileExists(d.GetCurrentTempPath()));
      EXPECT_TRUE(plat::MoveFile(d.GetCurrentTempPath(), d.GetFinalPath(), true));
      // The hold has to be set before this handler returns, or the worker could go on to the next
      // file.
      d.PauseQueue();
      // Released a little later, from a posted message.
      plat::PostMessage(w_.hwnd(), WM_USER + 200, 0, 0);
    }
    if (msg == WM_USER + 200) {
      // The downloader counts as busy while held, also after the last file, when nothing is left
      // to fetch. That gives one true for each file.
      held.push_back(d.IsBusy());
      d.ResumeQueue();
    }
    return std::nullopt;
  });
  const auto seq = RunJob(d);
  EXPECT_EQ(seq.back(), C);
  // lParam is 1 when the last file went well, 0 otherwise.
  EXPECT_EQ(w_.Of(C).back().lp, 1);
  EXPECT_EQ(finals, (std::vector<std::string>{plat::Join(music, "artist - title.wma"),
                                              plat::Join(music, "가수 - 노래.mp3")}));
  EXPECT_EQ(temps, (std::vector<std::string>{TempPath("artist - title.wma"), TempPath("가수 - 노래.mp3")}));
  EXPECT_EQ(*plat::ReadFile(finals[0]), song);
  EXPECT_EQ(held, (std::vector<bool>{true, true}));
  EXPECT_FALSE(d.IsBusy());
  // Blocks of 10,240 bytes: three for 30,000.
  EXPECT_EQ(std::count(seq.begin(), seq.end(), R), 3 + 1);
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(HttpDownDrmTest, LastFileFlagSkipsAndFailures) {
  server_.Serve("/ok", Body(std::string(500, 'o')));
  Reply chunked = Body(std::string(500, 'c'));
  // A chunked reply carries no total length, and the downloader skips such a file with an error
  // report.
  chunked.chunked = true;
  server_.Serve("/nolength", chunked);
  server_.Serve("/empty", Body(""));
  server_.Serve("/missing", Reply::Text("no", 404));
  const std::string music = plat::Join(dir_, "Music");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> items;  // path on the server, target name
    LRESULT fail_answer_on;  // a report answered with E_FAIL (0: none)
    std::vector<UINT> expected;
    LPARAM last;  // lParam of 14026 (-1: none)
  };
  // A skipped file does not end the job: the completion report still comes, with 0 if the last
  // file was skipped. With a.mp3 saved and b.mp3 skipped, the result is therefore 0. A bad name
  // and an error status are found before the file's start report, so FS is missing there. An error
  // status ends the job at once: e.mp3 is not tried and no completion report follows.
  const Case cases[] = {
      {"empty queue", {}, 0, {S, C}, 0},
      {"all well", {{"/ok", "a.mp3"}}, 0, {S, FS, R, FE, C}, 1},
      {"the owner marks the last file bad", {{"/ok", "a.mp3"}}, FE, {S, FS, R, FE, C}, 0},
      {"a skip clears the flag", {{"/ok", "a.mp3"}, {"/nolength", "b.mp3"}}, 0, {S, FS, R, FE, FS, E, C}, 0},
      {"an empty file is skipped quietly", {{"/empty", "c.mp3"}}, 0, {S, FS, C}, 0},
      {"a name that is no file name", {{"/ok", ".."}}, 0, {S, E, C}, 0},
      {"an error status ends the job", {{"/missing", "d.mp3"}, {"/ok", "e.mp3"}}, 0, {S, E}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w_.Clear();
    QMZ_HttpDown_DRMFile d;
    for (const auto& [path, name] : c.items)
      ASSERT_EQ(d.AddItem(server_.Url(path).c_str(), (music + "/" + name).c_str(), 0), 0);
    w_.SetHook([&](UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (msg == FE) {
        (void)plat::DeleteFile(d.GetCurrentTempPath());
        // By refusing this report the owner turns the flag of the completion report to 0, although
        // the download itself succeeded.
        if (c.fail_answer_on == FE) return E_FAIL;
      }
      return std::nullopt;
    });
    EXPECT_EQ(RunJob(d), c.expected);
    if (c.last >= 0) {
      ASSERT_TRUE(w_.Has(C));
      EXPECT_EQ(w_.Of(C).back().lp, c.last);
    }
    const auto boxes = TakeBoxes();
    // The other cases are not checked for boxes, but taking them here keeps them out of the next
    // round.
    if (std::string(c.name) == "an error status ends the job") {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find("|파일을 찾을 수 없습니다.|8001"), std::string::npos) << boxes[0];
    }
  }
}

TEST_F(HttpDownDrmTest, AnOwnerThatEmptiesTheFinalPathSkipsTheFile) {
  server_.Serve("/ok", Body(std::string(500, 'o')));
  QMZ_HttpDown_DRMFile d;
  ASSERT_EQ(d.AddItem(server_.Url("/ok").c_str(), (dir_ + "/Music/a.mp3").c_str(), 0), 0);
  ASSERT_EQ(d.AddItem(server_.Url("/ok").c_str(), (dir_ + "/Music/b.mp3").c_str(), 0), 0);
  w_.SetHook([&](UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // Files are counted from 1, so this empties the path of the first file only. It has to happen
    // in the start report, before any data is written.
    if (msg == FS && d.GetCurrentNo() == 1) d.SetFinalPath("");
    if (msg == FE) (void)plat::DeleteFile(d.GetCurrentTempPath());
    return std::nullopt;
  });
  // Two starts but one progress and one end report: the first file is given up right after its
  // start, without an error report, and the second runs as usual.
  EXPECT_EQ(RunJob(d), (std::vector<UINT>{S, FS, FS, R, FE, C}));
  EXPECT_EQ(w_.Of(C).back().lp, 1);
  // The skipped file was requested too, since the request goes out before its start is reported.
  EXPECT_EQ(server_.RequestCount("/ok"), 2);
}

TEST_F(HttpDownDrmTest, StopReleasesAHeldWorker) {
  server_.Serve("/ok", Body(std::string(500, 'o')));
  QMZ_HttpDown_DRMFile d;
  ASSERT_EQ(d.AddItem(server_.Url("/ok").c_str(), (dir_ + "/Music/a.mp3").c_str(), 0), 0);
  ASSERT_EQ(d.AddItem(server_.Url("/ok").c_str(), (dir_ + "/Music/b.mp3").c_str(), 0), 0);
  w_.SetHook([&](UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == FE) d.PauseQueue();  // and never resumed
    return std::nullopt;
  });
  // Started directly instead of through RunJob, which would wait for an end that a held worker
  // does not reach.
  ASSERT_EQ(d.Start(w_.hwnd()), S_OK);
  ASSERT_TRUE(ReportWindow::PumpUntil([&] { return w_.Has(FE); }));
  // The condition is never true, so this pumps for its full time limit and gives the worker the
  // chance to move on if the hold did not work.
  ReportWindow::PumpUntil([] { return false; }, 100);
  EXPECT_TRUE(d.IsRunning());
  // Stop has to wake the held worker and wait for it, or it would hang here. The job did not
  // finish, so the result is E_FAIL, and the last report is T rather than C.
  EXPECT_EQ(d.Stop(), E_FAIL);
  EXPECT_FALSE(d.IsRunning());
  EXPECT_EQ(w_.Sequence().back(), T);
  // The second file never started, so the hold lasted until Stop and the queue was not taken up
  // again afterwards.
  EXPECT_EQ(w_.Count(FS), 1);
}

}  // namespace
