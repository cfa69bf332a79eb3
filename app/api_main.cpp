// korvan-api's start: the JSON API, as CGI or under FastCGI.
#include "api/api_application.h"
#include "app/program_start.h"

int main(int argc, char** argv) { return RunProgram(argc, argv, "korvan-api", RunApiRequest); }
