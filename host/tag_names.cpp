#include "tag_names.h"

#include <sndfile.h>

#include <cstring>

namespace quartet {

namespace {

// ReplayGain values as its tools write them, and so as the tool keeps them from a FLAC.
constexpr const char* GAIN_FORMAT = "%.2f";
constexpr const char* PEAK_FORMAT = "%.8f";
constexpr const char* DECIBELS = " dB";

// libsndfile's fields first, then the other Vorbis comments GStreamer reads.
constexpr TagName TAG_NAMES[] = {
    {"title", SF_STR_TITLE, "title"},
    {"artist", SF_STR_ARTIST, "artist"},
    {"album", SF_STR_ALBUM, "album"},
    {"date", SF_STR_DATE, "datetime"},
    {"date", 0, "date"},
    {"tracknumber", SF_STR_TRACKNUMBER, "track-number"},
    {"genre", SF_STR_GENRE, "genre"},
    {"comment", SF_STR_COMMENT, "comment"},
    {"copyright", SF_STR_COPYRIGHT, "copyright"},
    {"license", SF_STR_LICENSE, "license"},
    {"software", SF_STR_SOFTWARE, "encoder"},  // a WAV file's software field, as GStreamer reads it
    {"tracktotal", 0, "track-count"},
    {"discnumber", 0, "album-disc-number"},
    {"disctotal", 0, "album-disc-count"},
    {"albumartist", 0, "album-artist"},
    {"artistsort", 0, "artist-sortname"},
    {"albumsort", 0, "album-sortname"},
    {"titlesort", 0, "title-sortname"},
    {"albumartistsort", 0, "album-artist-sortname"},
    {"performer", 0, "performer"},
    {"composer", 0, "composer"},
    {"description", 0, "description"},
    {"version", 0, "version"},
    {"organization", 0, "organization"},
    {"location", 0, "geo-location-name"},
    {"contact", 0, "contact"},
    {"isrc", 0, "isrc"},
    {"language", 0, "language-code"},
    {"encoder", 0, "application-name"},
    {"bpm", 0, "beats-per-minute"},
    {"replaygain_track_gain", 0, "replaygain-track-gain", GAIN_FORMAT, DECIBELS},
    {"replaygain_track_peak", 0, "replaygain-track-peak", PEAK_FORMAT},
    {"replaygain_album_gain", 0, "replaygain-album-gain", GAIN_FORMAT, DECIBELS},
    {"replaygain_album_peak", 0, "replaygain-album-peak", PEAK_FORMAT},
    {"replaygain_reference_loudness", 0, "replaygain-reference-level", "%.1f", DECIBELS},
    // Registered by GStreamer's tag library, when a plug-in has loaded it.
    {"musicbrainz_trackid", 0, "musicbrainz-trackid"},
    {"musicbrainz_artistid", 0, "musicbrainz-artistid"},
    {"musicbrainz_albumid", 0, "musicbrainz-albumid"},
    {"musicbrainz_albumartistid", 0, "musicbrainz-albumartistid"},
};

}  // namespace

std::span<const TagName> tag_names() { return TAG_NAMES; }

const TagName* tag_name_of_file(const std::string& name) {
  for (const TagName& row : TAG_NAMES)
    if (name == row.file) return &row;
  return nullptr;
}

const TagName* tag_name_of_gst(const char* tag) {
  for (const TagName& row : TAG_NAMES)
    if (tag != nullptr && row.gst != nullptr && std::strcmp(row.gst, tag) == 0) return &row;
  return nullptr;
}

}  // namespace quartet
