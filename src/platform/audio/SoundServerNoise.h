#pragma once

// Qt's audio back end complains in its own words on a machine without a sound server
// ("PulseAudioService: pa_context_connect() failed"). The filter keeps that out of the
// program's output unless the logging rules enable "tessavo.soundserver" debug output, and
// remembers that it happened, so the program can say what it means in its own line.
namespace SoundServerNoise {

void installFilter();
// Whether Qt's audio back end found no sound server since the filter was installed.
bool noSoundServer();

} // namespace SoundServerNoise
