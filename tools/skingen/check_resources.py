#!/usr/bin/env python3
"""Checks the panel's resources: every "ml_" text used in the skin's markup has a string in
every language, every image a markup names exists, and every embedded file exists.

Usage: check_resources.py RESOURCES_FOLDER
Prints one line per problem and a closing "N passed, N failed" line; exits 1 on a problem.
"""
import os
import sys
import xml.etree.ElementTree as ET

# Contents that handlers provide instead of a file.
PROVIDED_EMBEDS = {'FrameContent', 'PanelProfileListContent'}


def language_keys(lang_folder):
    keys = {}
    for lang in sorted(os.listdir(lang_folder)):
        folder = os.path.join(lang_folder, lang)
        if not os.path.isdir(folder):
            continue
        found = set()
        for name in os.listdir(folder):
            if name.endswith('.xaml'):
                for element in ET.parse(os.path.join(folder, name)).iter():
                    for attribute, value in element.attrib.items():
                        if attribute.endswith('Key'):
                            found.add(value)
        keys[lang] = found
    return keys


def is_image_attribute(name):
    return name in ('Background.Image', 'Source') or name.startswith('Image.')


def check(resources):
    skin = os.path.join(resources, 'Skin', 'Glimmora')
    keys = language_keys(os.path.join(resources, 'lang'))
    problems, checks = [], 0
    for root, _, files in os.walk(skin):
        for name in sorted(files):
            if not name.endswith('.nml'):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, skin)
            try:
                tree = ET.parse(path)
            except ET.ParseError as error:
                problems.append(f'{relative}: not well-formed: {error}')
                continue
            for element in tree.iter():
                for attribute, value in element.attrib.items():
                    if value.startswith('ml_'):
                        for lang, found in keys.items():
                            checks += 1
                            if value not in found:
                                problems.append(f'{relative}: "{value}" has no string in {lang}')
                    if is_image_attribute(attribute) and value:
                        checks += 1
                        if not os.path.isfile(os.path.join(skin, *value.replace('\\', '/').split('/'))):
                            problems.append(f'{relative}: image "{value}" does not exist')
                if element.tag == 'Embed':
                    embed = element.attrib.get('Name', '')
                    if embed and embed not in PROVIDED_EMBEDS:
                        checks += 1
                        if not os.path.isfile(os.path.join(skin, embed + '.nml')):
                            problems.append(f'{relative}: embedded file "{embed}.nml" does not exist')
    return checks, problems


def main():
    checks, problems = check(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..', 'resources'))
    for problem in problems:
        print(problem)
    print(f'{checks - len(problems)} passed, {len(problems)} failed')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
