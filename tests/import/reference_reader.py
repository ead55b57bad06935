#!/usr/bin/python3
"""Reads shapefiles, dBASE tables and delimited texts with independent readers and prints what
they hold as one JSON object keyed by file path, for the tests to compare the import's parsers
with. One process serves a whole test.

  reference_reader.py shapes DIR...             geometry through pyshp: shape type, parts, points
  reference_reader.py tables [FILE=ENC]... -- DIR...
        columns (kind letters and decimals from the field descriptors) and values decoded by
        GDAL's ogr2ogr, in ENC for the files named
  reference_reader.py texts PATH SEP [PATH SEP]...   rows through Python's csv module
  reference_reader.py mapinfo MIF...            features through GDAL's ogr2ogr: geometry as the
        file states it (no reprojection) and attribute values; an error text for a file it refuses
"""
import csv
import glob
import io
import json
import os
import subprocess
import sys
import tempfile

import shapefile


def shape_file(path):
    with shapefile.Reader(shp=open(path, 'rb')) as reader:
        out = {'type': reader.shapeType, 'shapes': []}
        for shape in reader.iterShapes():
            out['shapes'].append({'type': shape.shapeType, 'parts': list(shape.parts),
                                  'points': [[p[0], p[1]] for p in shape.points]})
        return out


def descriptors(path):
    with open(path, 'rb') as f:
        header = f.read(32)
        header_length = int.from_bytes(header[8:10], 'little')
        fields = f.read(max(0, header_length - 32))
    kinds, decimals = [], []
    for start in range(0, len(fields) - 31, 32):
        if fields[start] in (0x0D, 0x0A):
            break
        kinds.append(chr(fields[start + 11]))
        decimals.append(fields[start + 17])
    return kinds, decimals


def read_csv(path):
    """None when GDAL passed bytes on that it could not decode (a code page it does not know)."""
    try:
        with open(path, encoding='utf-8', newline='') as f:
            return list(csv.reader(f))
    except UnicodeDecodeError:
        return None


def tables(encodings, folders):
    result = {}
    with tempfile.TemporaryDirectory() as scratch:
        jobs = [(folder, [], os.path.join(scratch, str(i))) for i, folder in enumerate(folders)]
        for i, (name, encoding) in enumerate(encodings.items()):
            jobs.append((name, ['-oo', 'ENCODING=' + encoding], os.path.join(scratch, 'e%d' % i)))
        for source, options, target in jobs:
            subprocess.run(['ogr2ogr', '-skipfailures', '-f', 'CSV'] + options + [target, source],
                           check=False, capture_output=True)
            paths = [source] if source.endswith('.dbf') else glob.glob(os.path.join(source, '*.dbf'))
            for path in paths:
                layer = os.path.join(target, os.path.splitext(os.path.basename(path))[0] + '.csv')
                if os.path.isfile(target):
                    layer = target
                if not os.path.exists(layer):
                    continue
                if path in result and not source.endswith('.dbf'):
                    continue
                rows = read_csv(layer)
                if rows is None:
                    continue
                kinds, decimals = descriptors(path)
                result[path] = {'names': rows[0] if rows else [], 'kinds': kinds, 'decimals': decimals,
                                'records': rows[1:]}
    return result


def mapinfo(path):
    done = subprocess.run(['ogr2ogr', '-f', 'GeoJSON', '-lco', 'RFC7946=NO', '-lco', 'SIGNIFICANT_FIGURES=17',
                           '/vsistdout/', path], capture_output=True, text=True, check=False)
    if done.returncode != 0 or not done.stdout.strip():
        return {'error': done.stderr.strip() or 'no output'}
    layer = json.loads(done.stdout)
    return {'features': [{'geometry': f.get('geometry'), 'properties': f.get('properties') or {}}
                         for f in layer.get('features', [])]}


def main():
    mode, arguments = sys.argv[1], sys.argv[2:]
    if mode == 'shapes':
        result = {}
        for folder in arguments:
            for path in sorted(glob.glob(os.path.join(folder, '*.shp'))):
                try:
                    result[path] = shape_file(path)
                except Exception as error:  # noqa: BLE001 - a file pyshp refuses is told as such
                    result[path] = {'error': str(error)}
    elif mode == 'tables':
        split = arguments.index('--')
        encodings = dict(item.split('=', 1) for item in arguments[:split])
        result = tables(encodings, arguments[split + 1:])
    elif mode == 'mapinfo':
        result = {path: mapinfo(path) for path in arguments}
    else:
        result = {}
        for path, separator in zip(arguments[0::2], arguments[1::2]):
            with open(path, encoding='utf-8-sig', newline='') as f:
                result[path] = [row for row in csv.reader(f, delimiter=separator) if row]
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == '__main__':
    main()
