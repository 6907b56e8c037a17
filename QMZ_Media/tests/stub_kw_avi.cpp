// A stand-in for the music-video maker's AVI library, for the video item tests.
extern "C" __attribute__((visibility("default"))) int kw_Check_AVICodec() { return 1; }
