"""Checks of the JSON report, its schema and the OpenMetrics output, run by the report tests with Debian's python3
(python3-jsonschema, python3-prometheus-client). Each command prints what is wrong and exits 1, or exits 0."""
import json
import sys

import jsonschema
from prometheus_client.openmetrics.parser import text_string_to_metric_families

NUMERIC = {"integer", "number"}


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def field_type(field):
    """A field's type as one word: "integer", "integer|null", "enum" for a list of names."""
    if "enum" in field:
        return "enum"
    kind = field["type"]
    return "|".join(kind) if isinstance(kind, list) else kind


def key_types(schema):
    """key -> (type, unit) as the schema names them."""
    table = {}
    for key, entry in schema["$defs"]["keys"]["properties"].items():
        types = [t for t in entry["type"] if t != "null"]
        kind = types[0]
        if kind == "object":
            kind = "object:" + ",".join(
                f"{name}={field_type(field)}" for name, field in entry["properties"].items())
        table[key] = (kind, entry.get("unit", "-"))
    return table


def all_rows(report):
    yield from report["overview"]
    for page in report["pages"]:
        yield from page["rows"]


def validate(schema_path, *reports):
    schema = load(schema_path)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    types = key_types(schema)
    problems = []
    for path in reports:
        report = load(path)
        for error in validator.iter_errors(report):
            problems.append(f"{path}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
        ids = [row["id"] for row in all_rows(report)] + [page["id"] for page in report["pages"]]
        for dup in sorted({i for i in ids if ids.count(i) > 1}):
            problems.append(f"{path}: id {dup} is not unique")
        for row in all_rows(report):
            kind = types.get(row["key"], ("string", "-"))[0]
            numeric = kind in NUMERIC or kind.startswith("object")
            shows_figure = any(c.isdigit() for c in row["value"] or "")
            if numeric and shows_figure and row["data"] is None:
                problems.append(f"{path}: {row['id']} shows {row['value']!r} but has no typed figure")
    report_problems(problems)


def wrong_types(schema_path):
    """Every key's typing is enforced: a row carrying data of another JSON type fails validation."""
    schema = load(schema_path)
    validator = jsonschema.Draft202012Validator(schema)
    wrong = {"string": 12, "integer": "12", "number": "1.5", "boolean": "Yes", "object": [1, 2]}
    problems = []
    for key, (kind, _unit) in key_types(schema).items():
        data = wrong[kind.split(":")[0]]
        row = {"id": "p." + key, "key": key, "label": key, "value": "x", "data": data, "absent": None,
               "section": None, "display": True, "report": True, "debug": True}
        report = {"schemaVersion": "1.0.0", "generator": "t", "version": "t", "overview": [],
                  "pages": [{"id": "p", "title": "P", "rows": [row]}]}
        if validator.is_valid(report):
            problems.append(f"{key}: data {data!r} passes although the key is {kind}")
    report_problems(problems)


def key_table(schema_path, table_path):
    """The checked-in table of key -> type and unit holds until the schema's major version steps."""
    schema = load(schema_path)
    version = schema["properties"]["schemaVersion"]["default"]
    major = int(version.split(".")[0])
    table_major = None
    recorded = {}
    with open(table_path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "major":
                table_major = int(words[1])
                continue
            recorded[words[0]] = (words[1], words[2])
    problems = []
    if table_major is None:
        problems.append(f"{table_path}: no 'major' line")
    elif table_major == major:
        current = key_types(schema)
        for key, (kind, unit) in recorded.items():
            if key not in current:
                problems.append(f"{key}: removed from the schema without a major version step")
            elif current[key] != (kind, unit):
                problems.append(f"{key}: {kind} in {unit} became {current[key][0]} in {current[key][1]} "
                                f"without a major version step (schema {version})")
    elif table_major > major:
        problems.append(f"the table records major {table_major}, the schema is {version}")
    report_problems(problems)


def metrics(json_path, metrics_path):
    """The OpenMetrics text parses, and its battery figures are the JSON report's typed values."""
    report = load(json_path)
    with open(metrics_path, encoding="utf-8") as f:
        text = f.read()
    samples = {}
    for family in text_string_to_metric_families(text):
        for sample in family.samples:
            samples[sample.name] = sample
    battery = next(page for page in report["pages"] if page["id"] == "battery")
    data = {row["key"]: row["data"] for row in battery["rows"]}
    expected = {
        "tavrin_battery_level_percent": data.get("batteryLevel"),
        "tavrin_battery_design_charge_ampere_hours": data.get("designCapacity"),
        "tavrin_battery_wear_percent": data.get("wearLevel"),
        "tavrin_battery_cycle_count": data.get("batteryCycleCount"),
        "tavrin_battery_voltage_volts": data.get("batteryVoltageDetect"),
        "tavrin_battery_current_amperes": data.get("instantAmperage"),
        "tavrin_battery_temperature_celsius": data.get("temperature"),
    }
    charge = data.get("currentCapacity")
    expected["tavrin_battery_charge_remaining_ampere_hours"] = charge["remaining"] if charge else None
    expected["tavrin_battery_charge_full_ampere_hours"] = charge["full"] if charge else None
    problems = []
    for name, value in expected.items():
        sample = samples.get(name)
        if value is None:
            if sample is not None:
                problems.append(f"{name}: {sample.value} although the report has no such figure")
        elif sample is None:
            problems.append(f"{name}: missing although the report has {value}")
        elif sample.value != value:
            problems.append(f"{name}: {sample.value}, the report {value}")
        elif sample.labels.get("page") != "battery":
            problems.append(f"{name}: labels {sample.labels}")
    if "tavrin_device_info" not in samples:
        problems.append("no tavrin_device_info")
    report_problems(problems)


def report_problems(problems):
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    commands = {"validate": validate, "wrong-types": wrong_types, "key-table": key_table, "metrics": metrics}
    commands[sys.argv[1]](*sys.argv[2:])
