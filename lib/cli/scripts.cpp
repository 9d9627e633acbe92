/*
 * Produces the bash, zsh and fish completion scripts by filling two placeholders, __FUNC and PROG,
 * in fixed templates. Each script runs the program the user typed with __complete, the words
 * before the cursor and the current word. The answer is a list of lines, each a value with an
 * optional tab and description, and a last line with a colon and a number. The shell offers file
 * names only when there are no candidates and bit 4 of that number is clear.
 */
#include <string>

#include "lib/cli/complete.h"

namespace vorlane::cli {

namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, since an empty one matches at
  // every position.
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

// The scripts only relay: every candidate is computed by "PROG __complete".
constexpr const char* kBash = R"(# bash completion for PROG
__FUNC()
{
    local cur words cword
    if declare -F _init_completion >/dev/null 2>&1; then
        _init_completion -n =: || return
    else
        COMPREPLY=()
        cur="${COMP_WORDS[COMP_CWORD]}"
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    local out
    out=$("${words[0]}" __complete "${words[@]:1:cword-1}" "$cur" 2>/dev/null) || return
    local directive=${out##*:}
    out=${out%:*}

    local -a candidates=()
    local line
    while IFS= read -r line; do
        [ -n "$line" ] && candidates+=("${line%%$'\t'*}")
    done <<< "$out"

    # Readline replaces only the text after the last '=' or ':'.
    local keep=${cur%"${cur##*[=:]}"}
    COMPREPLY=()
    local c
    for c in "${candidates[@]}"; do
        [[ $c == "$cur"* ]] && COMPREPLY+=("${c#"$keep"}")
    done

    if [ ${#COMPREPLY[@]} -eq 0 ] && [ $(( directive & 4 )) -eq 0 ]; then
        compopt -o default 2>/dev/null
    fi
}
complete -o nosort -F __FUNC PROG 2>/dev/null || complete -F __FUNC PROG
)";

// The description is split off at the first tab. Colons in the value are escaped because _describe
// takes the first plain colon as the start of the description. The check on funcstack needs the
// autoloaded file to be named _PROG, with the program's name filled in; under another name the
// first completion would only register the function.
constexpr const char* kZsh = R"(#compdef PROG
# zsh completion for PROG
__FUNC()
{
    local -a lines candidates
    local out directive line value desc
    out=$("${words[1]}" __complete "${(@)words[2,CURRENT-1]}" "${words[CURRENT]}" 2>/dev/null) || return 1
    lines=("${(@f)out}")
    directive=${lines[-1]#:}
    for line in "${(@)lines[1,-2]}"; do
        [[ -z $line ]] && continue
        value=${line%%$'\t'*}
        desc=""
        [[ $line == *$'\t'* ]] && desc=${line#*$'\t'}
        value=${value//:/\\:}
        if [[ -n $desc ]]; then candidates+=("$value:$desc"); else candidates+=("$value"); fi
    done
    if (( ${#candidates} )); then
        _describe -V 'values' candidates
    elif (( (directive & 4) == 0 )); then
        _files
    fi
}
# Autoloaded from fpath this file is the body of _PROG: complete at once.
# Sourced, it only registers the function.
if [ "$funcstack[1]" = "_PROG" ]; then
    __FUNC "$@"
else
    compdef __FUNC PROG
fi
)";

// fish reads "value<TAB>description" lines as they come; only the directive
// line is dropped. The shell's own file completion is offered when the
// program has nothing and does not forbid it.
constexpr const char* kFish = R"fish(# fish completion for PROG
function __FUNC
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l out (command $tokens[1] __complete $tokens[2..] $current 2>/dev/null)
    or return
    set -q out[1]; or return
    set -l directive (string replace -r '^:' '' -- $out[-1])
    set -e out[-1]
    set -l found 0
    for line in $out
        if test -n "$line"
            printf '%s\n' $line
            set found 1
        end
    end
    if test $found -eq 0; and test (math "bitand($directive, 4)") -eq 0
        __fish_complete_path $current
    end
end
complete -c PROG -e
complete -c PROG -f -k -a '(__FUNC)'
)fish";

std::string render(const char* tmpl, const std::string& prog) {
  // Dashes become underscores in the function name: "vorlane-cli" gives "__vorlane_cli_complete".
  // PROG keeps its dashes, since the shells match it against the command name.
  std::string func = "__" + replaceAll(prog, "-", "_") + "_complete";
  return replaceAll(replaceAll(tmpl, "__FUNC", func), "PROG", prog);
}

}  // namespace

// Bash replaces only the part of the word after the last '=' or ':', so the script cuts the rest
// from each candidate: with "--output=js" typed, "--output=json" is handed back as "json".
std::string BashCompletionScript(const std::string& prog) { return render(kBash, prog); }
std::string ZshCompletionScript(const std::string& prog) { return render(kZsh, prog); }
// The fish script erases the program's earlier completions before adding its own, so loading it
// again leaves no doubles.
std::string FishCompletionScript(const std::string& prog) { return render(kFish, prog); }

}  // namespace vorlane::cli
