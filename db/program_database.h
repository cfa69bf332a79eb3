// The database that korvan and korvan-api serve: the one that the data link
// file beside the program names.
#pragma once

namespace db {

class Connection;

// The data link file of a site's programs, in the program's folder.
inline constexpr char kDataLinkFileName[] = "Dev2.udl";

// Opens `connection`, unless it is open already, from the data link file
// beside the running program; a relative data source is taken from the
// program's folder. The usage is the one last set on the connection.
// Throws DatabaseError.
void OpenProgramDatabase(Connection& connection);

}  // namespace db
