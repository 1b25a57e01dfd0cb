// Test module that exports no reflection table.
extern "C" int NoTableValue() { return 1; }
