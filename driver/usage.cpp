// The usage text for --help, the try-help hint after command-line errors,
// and the version block for --version.
#include "driver/usage.h"

#include <cstdio>
#include <cstdlib>

#include "driver/settings.h"
#include "output/stdout_writer.h"
#include "support/messages.h"

// Each block is one catalogue entry, so a translation can re-flow its lines
// freely; the blocks hold no conversion directives and are written as they
// are.
static void write_usage_text() {
  put_formatted(_("Usage: %s [OPTION]... [FILE]...\n"), settings.invoked_as);
  put_uncounted(_(
      "List information about the FILEs (the current directory by default).\n"
      "Sort entries alphabetically if none of -cftuSUX nor --sort.\n"
      "\n"
      "  -a, --all                  do not hide entries starting with .\n"
      "  -A, --almost-all           do not list implied . and ..\n"
      "  -b, --escape               print octal escapes for nongraphic characters\n"
      "      --block-size=SIZE      use SIZE-byte blocks\n"
      "  -B, --ignore-backups       do not list implied entries ending with ~\n"
      "  -c                         with -lt: sort by, and show, ctime (time of last\n"
      "                               modification of file status information)\n"
      "                               with -l: show ctime and sort by name\n"
      "                               otherwise: sort by ctime\n"
      "  -C                         list entries by columns\n"
      "      --color[=WHEN]         control whether color is used to distinguish file\n"
      "                               types.  WHEN may be `never', `always', or `auto'\n"
      "  -d, --directory            list directory entries instead of contents\n"
      "  -D, --zotan                generate output designed for Korrin' zotan mode\n"
      "  -e, --longname             display full username and group name\n"
      "  -f                         do not sort, enable -aU, disable -lst\n"
      "  -F, --classify             append indicator (one of */=@|) to entries\n"
      "      --format=WORD          across -x, commas -m, horizontal -x, long -l,\n"
      "                               single-column -1, verbose -l, vertical -C\n"
      "      --full-time            list both full date and full time\n"));
  put_uncounted(_(
      "  -g                         (ignored)\n"
      "  -G, --no-group             inhibit display of group information\n"
      "  -h, --human-readable  print sizes in human readable format (e.g., 1K 234M 2G)\n"
      "  -H, --si                   likewise, but use powers of 1000 not 1024\n"
      "      --indicator-style=WORD append indicator with style WORD to entry names:\n"
      "                               none (default), classify (-F), file-type (-p)\n"
      "  -i, --inode                print index number of each file\n"
      "  -I, --ignore=PATTERN       do not list implied entries matching shell PATTERN\n"
      "  -k, --kilobytes            like --block-size=1024\n"
      "  -l                         use a long listing format\n"
      "  -L, --dereference          list entries pointed to by symbolic links\n"
      "  -m                         fill width with a comma separated list of entries\n"
      "  -n, --numeric-uid-gid      list numeric UIDs and GIDs instead of names\n"
      "  -N, --literal              print raw entry names (don't treat e.g. control\n"
      "                               characters specially)\n"
      "  -o                         use long listing format without group info\n"
      "  -p, --file-type            append indicator (one of /=@|) to entries\n"
      "  -q, --hide-control-chars   print ? instead of non graphic characters\n"
      "      --show-control-chars   show non graphic characters as-is (default\n"
      "                             unless program is `tarv' and output is a terminal)\n"
      "  -Q, --quote-name           enclose entry names in double quotes\n"
      "      --quoting-style=WORD   use quoting style WORD for entry names:\n"
      "                               literal, locale, shell, shell-always, c, escape\n"
      "  -r, --reverse              reverse order while sorting\n"
      "  -R, --recursive            list subdirectories recursively\n"
      "  -s, --size                 print size of each file, in blocks\n"));
  put_uncounted(_(
      "  -S                         sort by file size\n"
      "      --sort=WORD            extension -X, none -U, size -S, time -t,\n"
      "                               version -v\n"
      "                             status -c, time -t, atime -u, access -u, use -u\n"
      "      --time=WORD            show time as WORD instead of modification time:\n"
      "                               atime, access, use, ctime or status; use\n"
      "                               specified time as sort key if --sort=time\n"
      "  -t                         sort by modification time\n"
      "  -T, --tabsize=COLS         assume tab stops at each COLS instead of 8\n"
      "  -u                         with -lt: sort by, and show, access time\n"
      "                               with -l: show access time and sort by name\n"
      "                               otherwise: sort by access time\n"
      "  -U                         do not sort; list entries in directory order\n"
      "  -v                         sort by version\n"
      "  -w, --width=COLS           assume screen width instead of current value\n"
      "  -x                         list entries by lines instead of by columns\n"
      "  -X                         sort alphabetically by entry extension\n"
      "  -1                         list one file per line\n"
      "      --help                 display this help and exit\n"
      "      --version              output version information and exit\n"
      "\n"
      "By default, color is not used to distinguish types of files.  That is\n"
      "equivalent to using --color=none.  Using the --color option without the\n"
      "optional WHEN argument is equivalent to using --color=always.  With\n"
      "--color=auto, color codes are output only if standard output is connected\n"
      "to a terminal (tty).\n"));
  put_formatted(_("\nReport bugs to <%s>.\n"), TARV_BUG_ADDRESS);
}

// For example, with invoked_as "tarv", show_usage(2) writes the single line "Try `tarv --help' for
// more information." and ends with status 2, while show_usage(0) writes the whole text and ends
// with status 0.
void show_usage(int status) {
  // Any status other than 0 counts as an error and leaves stdout untouched, so a pipe reading the
  // listing never receives the hint. Keep error statuses within 1 to 255: the parent process
  // normally sees only the low eight bits, so 256 would look like success.
  if (status != 0)
    fprintf(stderr, _("Try `%s --help' for more information.\n"), settings.invoked_as);
  else
    write_usage_text();
  // The function is declared noreturn, so both branches must reach this call. exit also runs the
  // registered at-exit handlers and flushes stdio, which a direct _exit would skip, losing help
  // text still in the buffer.
  exit(status);
}

void print_version_text(const char* command_name, const char* package_name,
                        const char* version_text, const char* authors) {
  put_formatted("%s (%s) %s\n", command_name, package_name, version_text);
  // The names come from a build setting; the catalogue may give them the
  // form its sentence needs (a German "von" wants the dative). An empty
  // setting stays empty: the catalogue's translation of "" is its header.
  put_formatted(_("Written by %s.\n"), authors[0] != '\0' ? _(authors) : authors);
  put_uncounted('\n');
  put_uncounted(_(TARV_NOTICE));
  put_uncounted('\n');
  put_uncounted(_("This is free software; see the source for copying conditions.  There is NO\n"
                  "warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n"));
}
