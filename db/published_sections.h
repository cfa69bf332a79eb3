// The publication sections whose vehicles the pages offer, as the subquery
// that the statements of every backend and korvan-db's site check join
// into their SQL text (a macro, so that it joins string literals at
// compile time). The schemas (db/schema/*.sql) spell the same subquery in
// their upkeep of make_published, since a script run in the sqlite3 shell
// or psql cannot include it; a test holds them to this text.
#pragma once

#define KORVAN_PUBLISHED_SECTIONS \
  "(SELECT Publication_Code FROM PublicationSection WHERE Publication_Code IN ('Q', 'B'))"
