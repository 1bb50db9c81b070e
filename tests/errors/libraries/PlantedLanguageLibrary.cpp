// A planted library that has the functions of a language library, but no language table as data.
extern "C" __attribute__((visibility("default"))) const char* GetAuthor() { return "Planted"; }
extern "C" __attribute__((visibility("default"))) const char* GetDescription() { return "Planted library"; }
extern "C" __attribute__((visibility("default"))) const char* GetSPK() { return "XX"; }
extern "C" __attribute__((visibility("default"))) const char* GetFullNameUTF8() { return "Planted"; }
extern "C" __attribute__((visibility("default"))) int GetSpkId() { return 0; }
extern "C" __attribute__((visibility("default"))) int GetMaxEntry() { return 1; }
extern "C" __attribute__((visibility("default"))) const char* GetFileVersion() { return "1.0.0"; }
extern "C" __attribute__((visibility("default"))) const char* GetStringUTF8(int) { return "planted"; }
