// krvreg: the handheld's registry from the shell. Scripts rely on exactly this usage:
//   krvreg add KEY [--dword] [NAME DATA]
//   krvreg query KEY [NAME]
//   krvreg list KEY
//   krvreg delete KEY [NAME]
// KEY is written like HKLM\Drivers\Active\14; the database is the one in KRV_ROOT.
#include <CLI/CLI.hpp>

#include <iostream>

#include "krv/version.h"
#include "tools/cli/exit_status.h"
#include "tools/krvreg/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"The handheld's registry from the shell; KRV_ROOT chooses the database.", "krvreg"};
  app.require_subcommand(1, 1);
  app.set_version_flag("--version", krv::VersionLine("krvreg"), "print the version and exit");
  // One help with every subcommand's arguments (the manual page is made from it).
  app.set_help_flag();
  app.set_help_all_flag("-h,--help", "print this help, with every subcommand's arguments, and exit");
  app.footer(krv::cli::kExitStatusHelp);
  std::string key, name, data;
  bool dword = false;

  CLI::App* add = app.add_subcommand("add", "Create KEY, or set its value NAME to DATA");
  add->add_flag("--dword", dword, "DATA is a number (REG_DWORD), not a string");
  add->add_option("KEY", key, "key, like HKLM\\Drivers\\Active\\14")->required();
  CLI::Option* addName = add->add_option("NAME", name, "value name");
  CLI::Option* addData = add->add_option("DATA", data, "value data");

  CLI::App* query = app.add_subcommand("query", "Print the value NAME, or all values as NAME=DATA");
  query->add_option("KEY", key, "key")->required();
  CLI::Option* queryName = query->add_option("NAME", name, "value name");

  CLI::App* list = app.add_subcommand("list", "Print the names of the subkeys");
  list->add_option("KEY", key, "key")->required();

  CLI::App* remove = app.add_subcommand("delete", "Delete the value NAME, or the key");
  remove->add_option("KEY", key, "key")->required();
  CLI::Option* removeName = remove->add_option("NAME", name, "value name");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return krv::cli::ParseErrorExit(app, error, std::cout, std::cerr);
  }
  auto given = [](const CLI::Option* option, const std::string& value) {
    return option->count() > 0 ? krvreg::Argument(value) : std::nullopt;
  };
  if (add->parsed()) {
    return krvreg::Add(key, given(addName, name), given(addData, data), dword, std::cout, std::cerr);
  }
  if (query->parsed()) return krvreg::Query(key, given(queryName, name), std::cout, std::cerr);
  if (list->parsed()) return krvreg::List(key, std::cout, std::cerr);
  return krvreg::Delete(key, given(removeName, name), std::cout, std::cerr);
}
