/*
 * Checks that data link text, given directly to Parse or read from temporary files in several
 * encodings, yields the same key lookups in UTF-8.
 */
#include "base/errors.h"
#include "db/data_link.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

std::string Utf16Le(const std::string& ascii) {
  // Output begins with the byte-order mark, so a caller wanting bare units drops two bytes. A zero
  // high byte is right only for ASCII input.
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

std::string WriteTemp(const std::string& bytes) {
  char name[] = "/tmp/korvan-udl-XXXXXX";
  // mkstemp replaces the X's in name and creates the file, which the caller must remove.
  int fd = mkstemp(name);
  close(fd);
  std::ofstream(name, std::ios::binary) << bytes;
  return name;
}

TEST(DataLink, ReadsTheConnectionLineOfAnOleDbFile) {
  db::DataLink link = db::DataLink::Parse(
      "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
      "Provider=SQLite;data source = \"my;db.sqlite\" ; Password='a''b';Extra\r\n");
  EXPECT_EQ(link.Get("provider"), "SQLite");
  // Quotes keep the semicolon inside the value, and key case is ignored. Below, the doubled quote
  // in 'a''b' collapses to one, and an absent key gives an empty string.
  EXPECT_EQ(link.Get("Data Source"), "my;db.sqlite");
  EXPECT_EQ(link.Get("PASSWORD"), "a'b");
  EXPECT_EQ(link.Get("Missing"), "");
}

TEST(DataLink, ReadsUtf16WithOrWithoutByteOrderMarkAndUtf8) {
  const std::string line = "[oledb]\r\n;c\r\nProvider=SQLite;Data Source=k\xC3\xA9.db\r\n";
  std::string utf16 = "\xFF\xFE";
  // "é" is U+00E9: one UTF-16 unit.
  for (char c : std::string("[oledb]\r\nProvider=SQLite;Data Source=k")) utf16 += std::string{c, '\0'};
  // The explicit length keeps the zero byte, which would otherwise end the literal.
  utf16 += std::string("\xE9\0", 2);
  for (char c : std::string(".db\r\n")) utf16 += std::string{c, '\0'};
  // Some editors save UTF-16LE without the byte-order mark.
  for (const std::string& bytes : {line, "\xEF\xBB\xBF" + line, utf16, utf16.substr(2)}) {
    std::string path = WriteTemp(bytes);
    db::DataLink link = db::DataLink::ReadFile(path);
    std::remove(path.c_str());
    EXPECT_EQ(link.Get("Provider"), "SQLite");
    EXPECT_EQ(link.Get("Data Source"), "k\xC3\xA9.db");
  }
}

TEST(DataLink, MissingFileNamesTheFileOnly) {
  try {
    db::DataLink::ReadFile("/nonexistent/folder/Dev2.udl");
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "Cannot open the data link file Dev2.udl");
  }
}

TEST(DataLink, DecodesSurrogatePairs) {
  // Units D83D and DE97 combine as 0x10000 + (0x3D << 10) + 0x297 = U+1F697, four bytes in UTF-8.
  EXPECT_EQ(db::Utf16LeToUtf8(std::string("\x3D\xD8\x97\xDE", 4)), "\xF0\x9F\x9A\x97");
  EXPECT_EQ(db::Utf16LeToUtf8(Utf16Le("ab").substr(2)), "ab");
}

}  // namespace
