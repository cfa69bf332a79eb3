#include "web/cgi_response.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

std::string Captured(const std::function<void(std::FILE*)>& write) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  write(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(FallbackErrorResponse, StatusLineCarriesTheMessageWithoutLineBreaks) {
  std::string out = Captured([](std::FILE* f) {
    SendFallbackErrorResponse(f, "DatabaseError", "near \"x\":\r\nsyntax <error>\n");
  });
  std::string page = "<html><title>Internal Server Error 500</title>\r\n<h1>Internal Server Error 500</h1><hr>\r\n"
                     "Exception: DatabaseError<br>\r\nMessage: near &quot;x&quot;:\r\nsyntax &lt;error&gt;\n<br></html>\r\n";
  EXPECT_EQ(out, "Status: 500 near \"x\":syntax <error>\r\nContent-Type: text/html; charset=utf-8\r\n"
                 "Content-Length: " + std::to_string(page.size()) + "\r\nContent:\r\n\r\n" + page);
}

TEST(Response, IsSentOnce) {
  TWebResponse response;
  response.SetContent("x");
  std::string out = Captured([&](std::FILE* f) {
    response.Send(f, "HTTP/1.1");
    response.Send(f, "HTTP/1.1");
  });
  EXPECT_EQ(out, "Status: 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 1\r\nContent:\r\n\r\nx");
}

// A page that works its header out twice (the entry loads the client for
// the disclaimer's choice and again for the page) sends it once: the later
// value, after the content type, line breaks dropped.
TEST(Response, AHeaderSetTwiceIsSentOnceWithTheLaterValue) {
  TWebResponse response;
  response.SetContent("x");
  response.SetHeader("Content-Security-Policy", "frame-ancestors 'none'");
  response.SetHeader("content-security-policy", "frame-ancestors https://a.example\r\nSet-Cookie: y");
  std::string out = Captured([&](std::FILE* f) { response.Send(f, "HTTP/1.1"); });
  EXPECT_EQ(out, "Status: 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                 "Content-Security-Policy: frame-ancestors https://a.exampleSet-Cookie: y\r\n"
                 "Content-Length: 1\r\nContent:\r\n\r\nx");
}

}  // namespace
