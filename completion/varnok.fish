# fish completion for varnok
complete -c varnok -f
complete -c varnok -s f -l filename -r -F -d 'file with accompanying ZRK data'
complete -c varnok -s d -l directory -x -a '(__fish_complete_directories)' -d 'directory with accompanying ZRK data'
complete -c varnok -s o -l output-directory -x -a '(__fish_complete_directories)' -d 'directory for the csv files'
complete -c varnok -s s -d 'show data in console'
# A list of sensors is completed at its last name, after the names given.
function __varnok_sensors
    set -l listed (string replace -r -- '^--sensors=' '' (commandline -ct))
    set listed (string replace -r -- '[^,]*$' '' $listed)
    for name in T1MBH T2MBH T3MBH T4MBH
        echo $listed$name
    end
end
complete -c varnok -l sensors -x -a '(__varnok_sensors)' -d 'convert only these sensors'
complete -c varnok -l from -x -d 'keep only readings at or after TIME'
complete -c varnok -l to -x -d 'keep only readings before TIME'
complete -c varnok -l order -x -a 'second instant' -d 'order within a second'
complete -c varnok -l iso-8601 -d 'write timestamps in ISO 8601'
complete -c varnok -l timestamps -x -a 'as-read iso iso-utc epoch' -d 'the form of the timestamps'
complete -c varnok -l delimiter -x -a '\\; , tab' -d 'the delimiter of the csv files'
complete -c varnok -l decimal-comma -d 'write temperatures with a decimal comma'
complete -c varnok -l every -x -a '10s 1min 1h 1d' -d 'one line per interval of DURATION'
complete -c varnok -s z -l decompress -d 'read compressed data files'
complete -c varnok -s k -l keep-going -d 'pass over bad lines and unreadable files'
complete -c varnok -s q -l quiet -d 'print no progress lines'
complete -c varnok -l table -r -F -d 'write every series into one csv table FILE'
complete -c varnok -l wide -r -F -d 'write every series into one wide csv table FILE'
complete -c varnok -l summary -r -F -d 'write a summary in JSON to FILE'
complete -c varnok -l plot -r -F -d 'draw the series into FILE, .svg or .png'
complete -c varnok -s h -l help -d 'Print help'
complete -c varnok -s V -l version -d 'Print version'
