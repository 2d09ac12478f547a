/*
 * Feeds a whole MP3 from memory to a fresh libmpg123 handle and drains it into out->samples as
 * interleaved floats. Rate and channel count come from the format notice that the read loop meets
 * on the way, and the handle is deleted before the answer is given.
 */
#include "Tests/Engine/Sound/Mp3/Mp3Reference.h"

#include <mpg123.h>

bool Mp3ReferenceDecode(const std::string& stream, Mp3Reference* out) {
    static bool s_init = mpg123_init() == MPG123_OK;
    if (!s_init)
        return false;
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh)
        return false;
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
    // Clears the default formats first, so that the loop below leaves 32-bit float as the sole
    // encoding on offer.
    mpg123_format_none(mh);
    static const long kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (long r : kRates)
        mpg123_format(mh, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    bool ok = mpg123_open_feed(mh) == MPG123_OK &&
              mpg123_feed(mh, reinterpret_cast<const unsigned char*>(stream.data()), stream.size()) == MPG123_OK;
    out->samples.clear();
    std::vector<unsigned char> buf(1 << 16);
    while (ok) {
        size_t done = 0;
        int rc = mpg123_read(mh, buf.data(), buf.size(), &done);
        const float* f = reinterpret_cast<const float*>(buf.data());
        out->samples.insert(out->samples.end(), f, f + done / sizeof(float));
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, enc = 0;
            mpg123_getformat(mh, &rate, &channels, &enc);
            out->rate = (u32)rate;
            out->channels = (u32)channels;
        } else if (rc != MPG123_OK) {
            // Running out of fed bytes ends the loop here just as a decoding error does; samples
            // already appended stay.
            break;
        }
    }
    mpg123_delete(mh);
    return ok && out->channels;
}
