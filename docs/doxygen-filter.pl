#!/usr/bin/perl
# Doxygen's input filter for the engine's headers, which are commented with plain `//`:
#   - the header's opening paragraphs (the comment block before the first line of code) become
#     the file's description;
#   - a block of `//` lines directly above a declaration (no blank line between) becomes that
#     declaration's documentation;
#   - a `//` comment after code on the same line documents what that line declares;
#   - the whole file goes into the group of its layer (the folder it lies in), so that the
#     reference lists the layers as modules.
# Lines are never added or removed, so Doxygen's line numbers stay those of the header.
#
#   doxygen-filter.pl FILE
use strict;
use warnings;

my $file = $ARGV[0] or die "usage: doxygen-filter.pl FILE\n";
open(my $in, '<', $file) or die "$file: $!\n";
my @lines = <$in>;
close($in);
chomp @lines;

my $group = '';
if ($file =~ m{/(base|component|gl|core|materials|scene|objects|meshes|platform)/[^/]+$}) {
    $group = $1;
}

# A comment block documents the next line when that line declares something a reader looks up;
# above an access label, an include, a preprocessor test or a closing brace it is a remark.
sub documents {
    my ($next) = @_;
    return 0 unless defined $next;
    return 0 if $next =~ /^\s*$/;
    return 0 if $next =~ /^\s*(public|protected|private)\s*:/;
    return 0 if $next =~ /^\s*#\s*(include|if|ifdef|ifndef|else|elif|endif|pragma|undef)\b/;
    return 0 if $next =~ /^\s*[}{]/;
    return 0 if $next =~ /^\s*namespace\b/;
    return 0 if $next =~ /^\s*\/\//;
    return 1;
}

my $n = scalar @lines;
my @out = @lines;

# The opening paragraphs: comment lines and blank lines before the first line of code.
my $i = 0;
my $fileDoc = 0;
while ($i < $n && $lines[$i] =~ m{^\s*(//.*)?$}) {
    $fileDoc = 1 if $lines[$i] =~ m{^\s*//};
    $i++;
}
my $bodyStart = $i;
if ($fileDoc) {
    my $first = 1;
    for my $k (0 .. $bodyStart - 1) {
        next unless $lines[$k] =~ m{^(\s*)//(.*)$};
        my $text = $2;
        if ($first) {
            $out[$k] = "/**$text";
            $first = 0;
        } else {
            $out[$k] = "   $text";
        }
    }
    # Close the file's comment on its last comment line.
    for (my $k = $bodyStart - 1; $k >= 0; $k--) {
        if ($lines[$k] =~ m{^\s*//}) {
            $out[$k] .= ' @file */';
            last;
        }
    }
}

# The opening paragraphs as text, to describe a class the header introduces there ("TSphere: a
# sphere, ...") and that has no comment of its own above its definition.
my @paragraphs = ('');
for my $k (0 .. $bodyStart - 1) {
    next unless $lines[$k] =~ m{^\s*//\s?(.*)$};
    my $text = $1;
    if ($text =~ /^\s*$/) {
        push @paragraphs, '' if $paragraphs[-1] ne '';
    } else {
        $paragraphs[-1] .= ($paragraphs[-1] eq '' ? '' : ' ') . $text;
    }
}
my %documented;

my $inMacro = 0;
for (my $k = $bodyStart; $k < $n; $k++) {
    my $line = $lines[$k];
    my $continued = $line =~ /\\\s*$/;
    if ($inMacro) {
        $inMacro = $continued;
        next;
    }
    if ($line =~ m{^(\s*)//(.*)$}) {
        # A block of comment lines at one indentation.
        my $indent = $1;
        my $end = $k;
        $end++ while $end + 1 < $n && $lines[$end + 1] =~ m{^\Q$indent\E//};
        if (documents($lines[$end + 1])) {
            $documented{$end + 1} = 1;
            $documented{$end + 2} = 1 if $lines[$end + 1] =~ /^\s*template\s*</;
            for my $m ($k .. $end) {
                $out[$m] =~ s{^(\s*)//(?!/)}{$1///};
            }
        }
        $k = $end;
        next;
    }
    if ($continued) {
        $inMacro = 1;
        next;
    }
    # A trailing comment after a declaration (not after a closing brace or a preprocessor line).
    if ($line !~ /^\s*(#|}|(struct|class)\s+\w+\s*;)/ && $line =~ m{^(.*?[;,]\s*)//(?![/<])(.*)$}) {
        my ($code, $text) = ($1, $2);
        # Not when the "//" lies inside a string or character literal.
        my $quotes = () = $code =~ /"/g;
        $out[$k] = "$code///<$text" if $quotes % 2 == 0 && $code !~ /^\s*(case|default|return)\b/;
    } elsif ($line =~ m{^(\s*[A-Za-z_]\w*\s*(=\s*[^,/]+)?,?\s*)//(?![/<])(.*)$}) {
        # An enumerator on a line of its own: `pkObject,  // ...`.
        $out[$k] = "$1///<$3";
    }
}

# A header that defines one class at namespace level is that class's header: its opening
# paragraph describes it even when it does not name it.
my @definitions = grep { $lines[$_] =~ /^(?:class|struct)\s+(?:\[\[\w+\]\]\s+)?\w+\b[^;]*$/ } ($bodyStart .. $n - 1);
for (my $k = $bodyStart; $k < $n; $k++) {
    next if $documented{$k};
    next unless $lines[$k] =~ /^\s*(?:class|struct)\s+(?:\[\[\w+\]\]\s+)?(\w+)\b[^;]*$/;
    my $name = $1;
    my ($paragraph) = grep { /\b\Q$name\E\b/ } @paragraphs;
    ($paragraph) = @paragraphs if !defined $paragraph && @definitions == 1 && $definitions[0] == $k
                                  && $paragraphs[0] ne '';
    next unless defined $paragraph;
    $paragraph =~ s{\*/}{* /}g;
    my $at = ($k > 0 && $lines[$k - 1] =~ /^\s*template\s*</) ? $k - 1 : $k;
    $out[$at] = "/** $paragraph */ $out[$at]";
}

# Text in angle brackets in a comment ("after <after> in frame <frame>") is a placeholder, not an
# HTML tag; and the X-macro lists (*.inc) hold OpenGL's own entry points, which OpenGL documents.
for my $k (0 .. $#out) {
    if ($out[$k] =~ m{^\s*#\s*include\s*<[^>]*\.inc>}) {
        $out[$k] = '';
        next;
    }
    next unless $out[$k] =~ m{(///|/\*\*)} || $k < $bodyStart;
    my ($code, $doc) = $out[$k] =~ m{^(.*?)((?:///|/\*\*).*)$} ? ($1, $2) : ('', $out[$k]);
    my @parts = split /(`[^`]*`)/, $doc;
    for (@parts) {
        next if /^`/;
        s{<(/?[A-Za-z]\w*)>}{&lt;$1&gt;}g;
        s{(?<![\w>:])::(?=[A-Za-z_])}{\\::}g;
    }
    $out[$k] = $code . join('', @parts);
}

if ($group ne '') {
    $out[$bodyStart] = "/** \@addtogroup $group */ /** \@{ */ " . ($out[$bodyStart] // '') if $bodyStart < $n;
    push @out, "/** \@} */" if $bodyStart < $n;
}
print "$_\n" for @out;
