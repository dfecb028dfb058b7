// POSIX file systems refuse only the separator (and the zero byte).
extern const char* const kPlatformRefuses;
const char* const kPlatformRefuses = "";
