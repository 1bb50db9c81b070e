// A language library that lacks "GetMaxEntry": the loader must refuse it with a message and go on.
extern "C" __attribute__((visibility("default"))) const char* GetAuthor() { return "Test"; }
extern "C" __attribute__((visibility("default"))) const char* GetDescription() { return "Broken library"; }
extern "C" __attribute__((visibility("default"))) const char* GetSPK() { return "XX"; }
extern "C" __attribute__((visibility("default"))) const char* GetFullNameUTF8() { return "Broken"; }
extern "C" __attribute__((visibility("default"))) int GetSpkId() { return 0; }
extern "C" __attribute__((visibility("default"))) const char* GetFileVersion() { return "1.0.0"; }
extern "C" __attribute__((visibility("default"))) const char* GetStringUTF8(int) { return ""; }
