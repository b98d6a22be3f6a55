#!/usr/bin/env python3
"""The command-line arguments xscreensaver's settings dialog gives a program
for the settings of its page, as the dialog composes them.

  xss_page_args.py PAGE.xml [ID=VALUE ...]

A boolean ID takes true or false, a select ID the id of an option, a number
ID its value; what is not named keeps its default. Prints the arguments on
one line: the command's, then each setting's in the page's order (a
boolean's arg-set when ticked, arg-unset when not; the chosen option's
arg-set; a number's arg with % as its value, unless that is the default).
"""
import sys
import xml.etree.ElementTree as ET


def main():
    page = ET.parse(sys.argv[1]).getroot()
    chosen = dict(a.split('=', 1) for a in sys.argv[2:])
    args = []
    known = set()

    def walk(node):
        for e in node:
            tag, eid = e.tag, e.get('id')
            if eid:
                known.add(eid)
            if tag == 'command':
                args.append(e.get('arg'))
            elif tag == 'boolean':
                on = chosen.get(eid, 'false') == 'true'
                arg = e.get('arg-set') if on else e.get('arg-unset')
                if arg:
                    args.append(arg)
            elif tag == 'select':
                options = e.findall('option')
                pick = chosen.get(eid, options[0].get('id'))
                match = [o for o in options if o.get('id') == pick]
                if not match:
                    sys.exit(f'{eid} has no option {pick}')
                if match[0].get('arg-set'):
                    args.append(match[0].get('arg-set'))
            elif tag == 'number':
                value = chosen.get(eid, e.get('default'))
                if float(value) != float(e.get('default')):
                    args.append(e.get('arg').replace('%', value))
            else:
                walk(e)

    walk(page)
    unknown = set(chosen) - known
    if unknown:
        sys.exit(f'the page has no setting {", ".join(sorted(unknown))}')
    print(' '.join(args))


main()
