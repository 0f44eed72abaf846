// The registry's cost per call, against a bound measured in the same run: the same row read by
// one prepared SQLite statement kept open, the least any database-backed registry could do.
// And the port finder, through the real library, over lists of active drivers.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/core/loader.h"
#include "platform/core/registry.h"
#include "tests/support/temp_root.h"

namespace {

// Measures registry reads and writes and a driver lookup against keys that the benchmarks create
// themselves through CreateKey and SetString. main sets up one temporary root before the library
// starts, and all benchmarks share it. The read benchmark and its SQLite bound write the same
// value under the same key, so both fetch the same row and either can run alone. The lookup
// benchmark fills the list of active drivers for each size and removes it afterwards.
HKEY CreateKey(const std::wstring& path) {
  HKEY key = nullptr;
  RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

void SetString(HKEY key, const wchar_t* name, const std::wstring& text) {
  // The size is in bytes and includes the terminating null: with a four-byte wchar_t, "COM5:"
  // takes (5 + 1) * 4 = 24.
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void BM_RegQueryValueEx(benchmark::State& state) {
  HKEY key = CreateKey(L"Bench\\Query");
  SetString(key, L"Name", L"COM5:");
  wchar_t buffer[16];
  for (auto _ : state) {
    // The size goes in as the buffer's capacity and comes back as the length of the data, so it
    // has to be set again before each call.
    DWORD size = sizeof buffer;
    if (RegQueryValueEx(key, L"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
      state.SkipWithError("query failed");
      break;
    }
    benchmark::DoNotOptimize(buffer);
  }
  RegCloseKey(key);
}
BENCHMARK(BM_RegQueryValueEx);

void BM_PreparedSelectBound(benchmark::State& state) {
  HKEY key = CreateKey(L"Bench\\Query");
  SetString(key, L"Name", L"COM5:");
  RegCloseKey(key);
  sqlite3* db = nullptr;
  // A separate read-only connection, opened once the key has been written and closed, so that the
  // loop goes through SQLite alone.
  sqlite3_open_v2(krv::RegistryDatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT data FROM vals WHERE key = ? AND name = ?", -1, &select, nullptr);
  sqlite3_int64 id = 0;
  {
    sqlite3_stmt* find = nullptr;
    // Finds the key's row by its own name and its parent's, joining the table with itself. This is
    // done once, outside the timed loop, which then needs only the id.
    sqlite3_prepare_v2(db,
                       "SELECT k.id FROM keys k JOIN keys p ON k.parent = p.id "
                       "WHERE p.name = 'Bench' AND k.name = 'Query'",
                       -1, &find, nullptr);
    if (sqlite3_step(find) == SQLITE_ROW) id = sqlite3_column_int64(find, 0);
    sqlite3_finalize(find);
  }
  for (auto _ : state) {
    sqlite3_bind_int64(select, 1, id);
    sqlite3_bind_text(select, 2, "Name", -1, SQLITE_STATIC);
    if (sqlite3_step(select) != SQLITE_ROW) {
      state.SkipWithError("select failed");
      break;
    }
    // The column's pointer is valid only until the statement is reset, so it is used before that.
    benchmark::DoNotOptimize(sqlite3_column_blob(select, 0));
    // A statement that has been stepped must be reset before values can be bound to it again in
    // the next iteration.
    sqlite3_reset(select);
  }
  // sqlite3_close refuses to close a connection that still has unfinalized statements, so this
  // comes first.
  sqlite3_finalize(select);
  sqlite3_close(db);
}
BENCHMARK(BM_PreparedSelectBound);

void BM_RegSetValueEx(benchmark::State& state) {
  HKEY key = CreateKey(L"Bench\\Set");
  DWORD value = 0;
  for (auto _ : state) {
    // Changes the data each time, so a call in the loop does not write the value that the call
    // before it stored.
    ++value;
    if (RegSetValueEx(key, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) !=
        ERROR_SUCCESS) {
      state.SkipWithError("set failed");
      break;
    }
  }
  RegCloseKey(key);
}
BENCHMARK(BM_RegSetValueEx);

// The adapter is the last of `drivers` keys, so the whole list is walked.
void BM_Krvmx10FindComPort(benchmark::State& state) {
  for (int i = 0; i < state.range(0); ++i) {
    wchar_t name[32];
    // Three digits keep the names in the same order as text and as numbers.
    std::swprintf(name, 32, L"Drivers\\Active\\%03d", i);
    HKEY key = CreateKey(name);
    // With 16 drivers, keys 000 to 014 describe another device on COM1: and 015 is the adapter;
    // with one driver, 000 is the adapter itself.
    bool last = i + 1 == state.range(0);
    SetString(key, L"PnpId", last ? L"VELMOR_DEVICES-KRV-MX10" : L"ACPI\\PNP0501");
    SetString(key, L"Name", last ? L"COM5:" : L"COM1:");
    RegCloseKey(key);
  }
  HMODULE module = LoadLibrary(L"Krvmx10.dll");
  // Loading the library and looking up the function happen once, before the loop, so only the
  // search is timed.
  auto find = module ? reinterpret_cast<int (*)()>(GetProcAddress(module, L"Krvmx10FindComPort")) : nullptr;
  if (!find) {
    state.SkipWithError("libKrvmx10.so not found beside the benchmark");
    return;
  }
  for (auto _ : state) {
    // The expected 5 is the number in the adapter's COM5:; the other entries would give 1.
    if (find() != 5) {
      state.SkipWithError("adapter not found");
      break;
    }
  }
  FreeLibrary(module);
  // Leave no keys behind for the next size.
  for (int i = 0; i < state.range(0); ++i) {
    wchar_t name[32];
    std::swprintf(name, 32, L"Drivers\\Active\\%03d", i);
    RegDeleteKey(HKEY_LOCAL_MACHINE, name);
  }
}
BENCHMARK(BM_Krvmx10FindComPort)->Arg(1)->Arg(16)->Arg(64);

}  // namespace

int main(int argc, char** argv) {
  // Comes before any registry call and outlives Shutdown, so the keys stay inside this root for
  // the whole run.
  krv::test::TempRoot root;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
