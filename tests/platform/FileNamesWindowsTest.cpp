// Windows refuses these in a file name (a backslash also leaves the folder).
extern const char* const kPlatformRefuses;
const char* const kPlatformRefuses = "\\:*?\"<>|";
