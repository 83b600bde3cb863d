// Where the message catalogues are looked up: beside the running binary
// first, so that a build tree, any install prefix and a moved install each
// speak the language of their own catalogues.
#pragma once

// The first existing folder among binary_path's folder joined with each of
// the relative candidates (a null-terminated list), else fallback. A
// binary_path without a slash gives fallback. The result is allocated and
// kept for the run.
const char* catalogue_folder_for(const char* binary_path, const char* const* relative_candidates,
                                 const char* fallback);

// The catalogue folder of the running program: the installed layout's
// folder relative to the binary, then the build tree's (the binary's own
// locale/), then the configured folder.
const char* running_catalogue_folder();

// Whether a catalogue of the shipped languages (names separated by
// spaces, as po/ has them: "de pt_BR") may serve a run whose languages
// gettext takes from language_list (LANGUAGE, or null) and the locale
// names of its categories (null-terminated): whether one of them is of a
// shipped language, or has a name whose language cannot be told (an
// alias such as "german"). "C" and "POSIX" are served by no catalogue.
bool shipped_catalogue_may_serve(const char* shipped, const char* language_list,
                                 const char* const* locale_names);

// Whether one of the catalogues built with the program may serve this
// run's LANGUAGE, LC_MESSAGES and LC_TIME (read after setlocale).
bool catalogue_may_serve_run();
