/*
 * Checks the JSON text helpers and the dialog bridge built on them, which sends a message box as a
 * JSON request to a host and waits for the reply. A GUID in the request ties the reply to the
 * waiting call. DialogBridge(), ThreadBridgeHandle() and ThreadDocSession() outlive a single test,
 * so a test that changes them has to put them back before it ends.
 */
#include "applib/jsonbridge.h"

#include <gtest/gtest.h>

#include <thread>

#include "applib/appunit.h"
#include "applib/system.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"

namespace ferian::applib {
namespace {

TEST(AppJson, StringBuilder) {
  TStringBuilder builder("a\r\n");
  builder.Append("b\n").Append("c");
  EXPECT_EQ(builder.ToString(), "abc");
  TStringBuilder list("[");
  list.Append("1,").Append("2,");
  list.CloseWith("]}", ",{[");
  EXPECT_EQ(list.ToString(), "[1,2]}");
  TStringBuilder empty("\"Buttons\":[");
  // A trailing comma gives way to the closing text, while an opening bracket stays, so an empty
  // list still comes out as [].
  empty.CloseWith("]}", ",{[");
  EXPECT_EQ(empty.ToString(), "\"Buttons\":[]}");
}

TEST(AppJson, EscapeAndUnescape) {
  EXPECT_EQ(JsonEscape("a\"b\\c\n\t\x01я"_w), std::string("a\\\"b\\\\c\\n\\t\\u0001") + "я"_w);
  EXPECT_EQ(JsonEscape("a\nb", true), "ab");
  EXPECT_EQ(JsonUnescape("a\\\"b\\\\c\\n\\u0451\\u4E00\\/"), std::string("a\"b\\c\n") + "ё"_w + "?/");
  EXPECT_EQ(JsonUnescape("bad\\u12"), "bad\\u12");
  const std::string text = "Текст \"с\" кавычками\r\n\\ и \x7f"_w;
  EXPECT_EQ(JsonUnescape(JsonEscape(text)), text);
}

TEST(AppJson, Builder) {
  TJsonBuilder json;
  json.AddString("Msg", "say \"hi\"");
  json.AddInt("MsgType", 3);
  EXPECT_EQ(json.ToJson(), "{\"Msg\":\"say \\\"hi\\\"\",\"MsgType\":3}");
  TJsonBuilder skip;
  skip.SkipEmptyValues = true;
  skip.AddString("Empty", "");
  skip.AddInt("A", 1);
  EXPECT_EQ(skip.ToJson(), "{\"A\":1}");
  TJsonBuilder request;
  ThreadDocSession() = "GTD 1";
  request.BeginRequest("MessageDlg");
  const std::string text = request.ToJson();
  EXPECT_EQ(text.rfind("{\"Type\":\"Dialog\",\"DlgType\":\"MessageDlg\",\"GUID\":\"" + request.RequestGuid() + "\"", 0), 0u);
  EXPECT_NE(text.find("\"DocSession\":\"GTD 1\"}"), std::string::npos);
  ThreadDocSession().clear();
}

TEST(AppJson, AnswerValues) {
  TJsonBuilder json;
  json.SetAnswer("{\"result\": 6, \"text\":\"a \\\"q\\\" b\", \"list\":[1,2], \"last\":x}");
  EXPECT_EQ(json.GetString("result"), "6");
  EXPECT_EQ(json.GetInt("result", 0), 6);
  EXPECT_EQ(json.GetString("text"), "a \"q\" b");
  EXPECT_EQ(json.GetString("last"), "x");
  EXPECT_EQ(json.GetString("missing", "def"), "def");
  // The text is no number, so the default 2 comes back.
  EXPECT_EQ(json.GetInt("text", 2), 2);
  // An escaped backslash before the closing quote does not hide the quote.
  json.SetAnswer("{\"path\":\"C:\\\\\",\"next\":1}");
  EXPECT_EQ(json.GetString("path"), "C:\\");
  EXPECT_EQ(json.GetInt("next", 0), 1);
  json.SetAnswer("{\"open\":\"never closed");
  EXPECT_EQ(json.GetString("open"), "never closed");
}

TEST(AppJson, BridgeIsOffInThisProgram) {
  EXPECT_FALSE(IsBridgeActive());
  ThreadBridgeHandle() = 7;
  EXPECT_FALSE(IsBridgeActive());  // the switch is off whatever the handle
  ThreadBridgeHandle() = -1;
}

TEST(AppJson, HostAnswersARequest) {
  TDialogBridge& bridge = DialogBridge();
  bridge.Enabled = true;
  ThreadBridgeHandle() = 1;
  std::string sent;
  std::thread host;
  bridge.SendRoutine = [&](int, const std::string& request) {
    sent = request;
    // The marker is 8 characters long and the GUID 36, without braces.
    const std::size_t at = request.find("\"GUID\":\"") + 8;
    const std::string guid = request.substr(at, 36);
    // The reply comes from a second thread because AppMessageDlg is still inside SendRoutine here
    // and can start waiting only after it returns. The GUID is captured by value, since the local
    // copy may be gone by the time the thread runs.
    host = std::thread([guid] { AnswerBridgeRequest(guid, "{\"result\":7}"); });
    return true;
  };
  TRuntime rt;
  EXPECT_EQ(AppMessageDlg(rt, "Q?", TMsgDlgType::Confirmation, MsgButton(TMsgDlgBtn::Yes) | MsgButton(TMsgDlgBtn::No), 0),
            kMrNo);
  // A thread still joinable when destroyed would end the program.
  host.join();
  EXPECT_EQ(sent.rfind("MessageDlg?{", 0), 0u);
  EXPECT_NE(sent.find("\"Msg\":\"Q?\",\"MsgType\":3,\"Buttons\":[0,1]}"), std::string::npos);

  // No answer in time: Cancel; a refused request aborts.
  bridge.WaitTimeoutMs = 50;
  bridge.SendRoutine = [](int, const std::string&) { return true; };
  EXPECT_EQ(AppMessageDlg(rt, "Q?", TMsgDlgType::Information, MsgButton(TMsgDlgBtn::Ok), 0), kMrCancel);
  bridge.SendRoutine = [](int, const std::string&) { return false; };
  EXPECT_THROW(AppMessageDlg(rt, "Q?", TMsgDlgType::Information, MsgButton(TMsgDlgBtn::Ok), 0), EAbortOperation);
  // The answered, the timed-out and the refused request have all left the table.
  EXPECT_TRUE(bridge.Waiting.empty());
  bridge.Enabled = false;
  bridge.SendRoutine = nullptr;
  bridge.WaitTimeoutMs = 600000;
  ThreadBridgeHandle() = -1;
}

}  // namespace
}  // namespace ferian::applib
