# What the package test scripts share: a log of the commands they run with
# their results and printed output, compared at the end with a saved text.
# A script sources this file, then calls try_command and note, and ends with
# finish_log.
set log {}
proc note {text} { append ::log $text \n }

# What the binding prints goes through puts: keep it in the log.
rename puts tcl_puts
proc puts {args} { note "output: [string trimright [lindex $args end] \n]" }

proc try_command {command} {
    note "% $command"
    set code [catch {uplevel #0 $command} result]
    note "-> $code: $result"
}

# Exits 0 when the log equals the expected file, else prints both and exits 1.
proc finish_log {expected_file what} {
    set channel [open $expected_file]
    set expected [read $channel]
    close $channel
    if {$::log eq $expected} {
        tcl_puts "$what log matches $expected_file"
        exit 0
    }
    tcl_puts "--- expected\n$expected--- got\n$::log"
    exit 1
}
