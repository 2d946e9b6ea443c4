# The one line per case that the test scripts beside this file report and the C++ side compares with
# its table of expected values (tests/harness/CaseLines.h): a JSON object of the case's name and the
# observed fields. A text is reported as it is; any other value as Python shows it (repr), so that
# 1, '1' and b'1' stay apart.
import json
import sys


def report(case, **fields):
    line = {'case': case}
    for name, value in fields.items():
        line[name] = value if isinstance(value, str) else repr(value)
    print(json.dumps(line), flush=True)
