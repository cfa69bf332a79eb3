/* The floor: the smallest CGI program, linked statically. It reads the
 * request body as a CGI program must and answers a tiny page. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(void) {
  const char* length = getenv("CONTENT_LENGTH");
  long left = length ? atol(length) : 0;
  char buffer[4096];
  while (left > 0) {
    ssize_t n = read(0, buffer, left < (long)sizeof buffer ? (size_t)left : sizeof buffer);
    if (n <= 0) break;
    left -= n;
  }
  static const char page[] =
      "Content-Type: text/html\r\n\r\n<!DOCTYPE html><html><body>hello</body></html>\n";
  fwrite(page, 1, sizeof page - 1, stdout);
  return 0;
}
