# Helpers of the shell tests that run the program on synthetic game folders. The sourcing script
# sets `emulator` (empty or wine), `program` and `scratch` (a fresh folder) first.
failures=0 passed=0

# The program sees Windows paths under Wine. The build tree is a drive of its own there
# (BS_TEST_DRIVE, "<letter>:<folder>", mapped by scripts/wine-prefix.sh), so that a test folder's
# Windows path, which the replies print and the window lays out, is as long wherever the clone
# stands; any other folder is on Z:, Wine's drive for the whole file system.
native_path() {
  if [ -z "$emulator" ]; then printf '%s' "$1"; return; fi
  local path=$1 letter=Z: root=""
  [ -z "${BS_TEST_DRIVE:-}" ] || { letter=${BS_TEST_DRIVE:0:2}; root=${BS_TEST_DRIVE:2}; }
  case $path in
    "$root"/*) path=${path#"$root"} ;;
    *) letter=Z: ;;
  esac
  printf '%s%s' "$letter" "${path//\//\\}"
}

make_game() {  # make_game <folder>
  mkdir -p "$1/System"
  printf 'MZ synthetic splintercell3.exe' >"$1/System/splintercell3.exe"
  printf 'synthetic dynamic-pc.umd' >"$1/System/dynamic-pc.umd"
  printf "the game's own dsound.dll" >"$1/System/dsound.dll"
}
# The note of an install on such a game, as the JSON reply spells it: the game runs without its
# own dsound.dll while the spindle is installed.
dsound_note='While this version of the spindle is installed the game runs without System\\dsound.dll, since the spindle hands every call to Windows'"'"' own DLLs. The file it replaced waits in System\\BriscaSpindle\\backup; --uninstall puts it back.'

# Writes a small Windows DLL of another program: a PE32 image whose one section holds a version
# resource naming the product (ProductName, FileDescription, CompanyName; UTF-8 given, any
# characters, quotes and line breaks included) followed by the text, as testkit's other_dll does
# for the unit tests. The program reads the name from the bytes; nobody loads the DLL.
other_dll() {  # other_dll <file> <text> <product>
  perl -CS -e 'use strict; use warnings; use Encode;
    my ($file, $text, $product) = @ARGV;
    $product = decode("UTF-8", $product);
    sub pad4 { my $b = shift; $b .= "\0" while length($b) % 4; return $b; }
    sub utf16z { return encode("UTF-16LE", $_[0]) . "\0\0"; }
    sub block { my ($key, $value, $vlen, $type, @children) = @_;
      my $b = pad4(pack("vvv", 0, $vlen, $type) . utf16z($key)) . $value;
      $b = pad4($b) . $_ for @children;
      substr($b, 0, 2) = pack("v", length $b);
      return $b; }
    sub string { my ($key, $value) = @_; return block($key, utf16z($value), length(encode("UTF-16LE", $value)) / 2 + 1, 1); }
    my $fixed = pack("V13", 0xFEEF04BD, 0x10000, 0x10000, 0, 0x10000, 0, 0x3F, 0, 0x40004, 2, 0, 0, 0);
    my $table = block("040904b0", "", 0, 1, map { string($_, $product) } qw(CompanyName FileDescription ProductName));
    my $version = block("VS_VERSION_INFO", $fixed, length $fixed, 0, block("StringFileInfo", "", 0, 1, $table));
    my $rva = 0x1000;
    my $directory = sub { pack("VVVvvVV", 0, 0, 0, 0, 1, @_) };
    my $rsrc = $directory->(16, 0x80000018) . $directory->(1, 0x80000030) . $directory->(0x409, 72)
      . pack("VVVV", $rva + 88, length $version, 0, 0) . $version . $text;
    my $raw = length($rsrc) + (-length($rsrc) % 0x200);
    my $optional = pack("vCC", 0x10B, 14, 0) . ("\0" x 88) . pack("V", 16) . ("\0" x 16) . pack("VV", $rva, length $rsrc)
      . ("\0" x 104);
    my $headers = "MZ" . ("\0" x 58) . pack("V", 0x40) . "PE\0\0" . pack("vvVVVvv", 0x14C, 1, 0, 0, 0, 224, 0x2102)
      . $optional . pack("a8VVVVVVvvV", ".rsrc", length $rsrc, $rva, $raw, 0x200, 0, 0, 0, 0, 0x40000040);
    open(my $out, ">:raw", $file) or die "$file: $!";
    print $out $headers . ("\0" x (0x200 - length $headers)) . $rsrc . ("\0" x ($raw - length $rsrc));' "$@"
}

# Gives the game a content container whose directory lists the entries named (fewer than 64, each
# of no bytes), so that files at those paths in the content folder are what a build writes there.
container_with() {  # container_with <game> <entry names...>
  perl -e 'my $file = shift; my $dir = pack("C", scalar @ARGV);
    $dir .= pack("C", length($_) + 1) . $_ . "\0" . pack("VVV", 0, 0, 0) for @ARGV;
    open(my $out, ">:raw", $file) or die "$file: $!";
    print $out $dir, pack("VVVVV", 0x9FE3C5A3, 0, length($dir) + 20, 0, 0);' "$1/System/dynamic-pc.umd" "${@:2}"
}

# A run under Wine can be killed by the wineserver after its reply (scripts/wine-exit.sh); its exit
# code then comes from that reply. A native run's status stands as it is.
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-exit.sh"
code_after_wine() {  # code_after_wine <status> <reply>: prints the program's exit code
  if [ -n "$emulator" ]; then wine_exit_code "$@"; else echo "$1"; fi
}

# What only a system text holds: an error value in its debugging form, or a German text of the
# readers, the container, the older tool's undo or the content build (report/reader_detail's
# is_system_text knows the same). No reply of any row may hold one, nor any picture of the
# snapshot rows: a new road by which such a text reaches the player fails every row it meets.
system_text_patterns=()
for pattern in 'Lese(' 'KeinPaket(' 'KeinArchiv(' 'Unplausibel(' 'Format(' 'Io(' 'Ende {' 'Some(' \
  'Daten enden vorzeitig' 'Unplausibler Wert' 'Kein Unreal-Paket' 'Kein Epic-Archiv' 'E/A-Fehler' 'Tabellenfehler' \
  'Formatabweichung' 'unbrauchbar' 'Sicherung:' 'HUD-Sicherung' 'Signatur 0x' 'erwartet 0x' 'fehlt' 'Kontrolle:' 'Anbau:' \
  'ausserhalb' 'zurueck' 'geloescht' 'laesst sich' 'Kein Eintrag' 'Bytes ab Offset' 'unbekannter Fehler'; do
  system_text_patterns+=(-e "$pattern")
done
system_text_in() { grep -oF "${system_text_patterns[@]}" | head -n 1; }  # system_text_in <text on standard input>
no_system_text() {  # no_system_text <name> <text>: fails the row when the text holds a system text
  local found
  found=$(printf '%s' "$2" | system_text_in)
  [ -z "$found" ] || check "$1: no system text" 1 "'$found' in: $(printf '%s' "$2" | head -c 3000)"
}

# The program answers every command line with a reply, a crash included. A run under Wine that
# ends with status 1, no output at all, and a line of Wine's own on standard error saying that it
# could not start or keep the program never reached the program: `run_started` says so and runs it
# once more (scripts/wine-exit.sh). Any other run without a reply fails its row.
run() {  # run <arguments...>: the reply in $out, the exit code in $code, standard error in $scratch/err
  BRISCA_SPINDLE_DATA=$(native_path "$scratch/user") run_started "$emulator" "$scratch/out" "$scratch/err" "$program" "$@" </dev/null
  code=$?
  out=$(cat "$scratch/out"; printf x); out=${out%x}
  code=$(code_after_wine "$code" "$out")
  no_system_text "the reply to $*" "$out"
}

check() {  # check <name> <condition result 0/1> <detail>
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}

expect() {  # expect <name> <code> <text the reply must hold...>; a wrong code shows the run's standard error
  local name=$1 want=$2; shift 2
  [ "$code" = "$want" ]; check "$name code" $? "code $code (want $want): $out$(printf '\nstandard error: '; head -c 2000 "$scratch/err" 2>/dev/null)"
  for part in "$@"; do
    case "$out" in *"$part"*) check "$name" 0 "" ;; *) check "$name" 1 "missing $part in: $out" ;; esac
  done
}

# Every file (with a checksum of its bytes and its size) and folder below a folder, sorted; a link
# counts as what it leads to, and one that leads nowhere as a folder. An install manifest is
# listed without the times at which the install last wrote the spindle's files (its section
# [written]), which every install renews, and without the game's own files it recorded (its
# section [game-files]), which differ for a game copied whole. One process for the whole tree: the tables take
# hundreds of listings, and a process or two for each file made them a good part of the tests'
# time.
listing() {
  perl -e '
    use strict;
    use warnings;
    use File::Find;
    use Digest::MD5 qw(md5_hex);
    chdir $ARGV[0] or exit 1;
    my @lines;
    find({no_chdir => 1, wanted => sub {
      my $path = $File::Find::name;
      if (!-f $path) { push @lines, "$path/"; return; }
      open(my $in, "<:raw", $path) or do { push @lines, "$path unreadable"; return; };
      my $bytes = do { local $/; <$in> } // "";
      if ($path =~ m{(?:^|/)install\.ini$}) {
        my $skip = 0;
        $bytes = join "", grep { $skip = /^\[(?:written|game-files)\]/ ? 1 : 0 if /^\[/; !$skip } split /(?<=\n)/, $bytes;
      }
      push @lines, sprintf("%s %d %d", $path, hex(substr(md5_hex($bytes), 0, 8)), length $bytes);
    }}, ".");
    print map { "$_\n" } sort @lines;
  ' "$1"
}

# Puts one content file into the game's tool folder and lists it in the install manifest as the
# content build lists what it built: the programs under test build no content on these games.
list_built_content() {  # list_built_content <game folder>
  local tool="$1/System/BriscaSpindle"
  mkdir -p "$tool/content/Data/StaticMeshes"; printf 'built content' >"$tool/content/Data/StaticMeshes/Ingredients_Obj.usx"
  perl -0pi -e 's/\[content\]\r\n/[content]\r\n1=System\\BriscaSpindle\\content\\Data\\StaticMeshes\\Ingredients_Obj.usx\r\n/;
    s/\[content-dirs\]\r\n/[content-dirs]\r\n1=System\\BriscaSpindle\\content\r\n2=System\\BriscaSpindle\\content\\Data\r\n3=System\\BriscaSpindle\\content\\Data\\StaticMeshes\r\n/' \
    "$tool/install.ini"
}

finish() {
  echo "$passed passed, $failures failed"
  [ "$failures" -eq 0 ]
}

# run_part <k/n or empty> <rows of part 1> ... <rows of part n>: runs the rows (functions named
# in the table, separated by blanks) of part k, each with its time; without a part, every row of
# every part. A test that takes long under Wine is so run as n processes, which ctest runs side
# by side (`bs_add_exe_test` with PARTS). A part count other than the table's fails.
run_part() {
  local which=$1 k=0 rows row from; shift
  if [ -n "$which" ] && [ "${which#*/}" != "$#" ]; then
    check "parts" 1 "asked for part $which, the table has $# parts"
    return
  fi
  for rows in "$@"; do
    k=$((k + 1))
    [ -z "$which" ] || [ "${which%/*}" = "$k" ] || continue
    for row in $rows; do
      from=$SECONDS
      "$row"
      echo "row $row: $((SECONDS - from)) s"
    done
  done
}
