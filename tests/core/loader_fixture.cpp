// A library for the loader's tests to find, or not, in the places it searches.
extern "C" __attribute__((visibility("default"))) int KrvLoaderFixtureAnswer() { return 42; }
