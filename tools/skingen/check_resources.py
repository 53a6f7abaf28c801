#!/usr/bin/env python3
"""Checks the panel's resources: every language the program offers has its folder, named by its
"LanguageName", with a non-empty string for every key the reference language (en-US) has; every
"ml_" text used in the skin's markup or named in the panel's code has a string in every language;
every image a markup names exists, and every embedded file exists.

Usage: check_resources.py RESOURCES_FOLDER
Prints one line per problem and a closing "N passed, N failed" line; exits 1 on a problem.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

# The program's language table, in its order; en-US is the language every other one translates.
LANGUAGES = ('da-DK', 'de-DE', 'en-US', 'es-ES', 'fr-FR', 'id-ID', 'it-IT', 'ja-JP', 'ko-KR',
             'nl-NL', 'pt-PT', 'ru-RU', 'sv-SE', 'th-TH', 'tr-TR', 'zh-CN', 'zh-TW', 'ar-AE')
REFERENCE = 'en-US'
KEY_ATTRIBUTE = '{http://schemas.microsoft.com/winfx/2006/xaml}Key'
CODE_KEY = re.compile(r'L"(ml_[A-Za-z0-9_]+)"')

# Contents that handlers provide instead of a file.
PROVIDED_EMBEDS = {'FrameContent', 'PanelProfileListContent'}


def language_strings(lang_folder):
    """{language: {key: text}} of every language folder."""
    strings = {}
    for lang in sorted(os.listdir(lang_folder)):
        folder = os.path.join(lang_folder, lang)
        if not os.path.isdir(folder):
            continue
        found = {}
        for name in sorted(os.listdir(folder)):
            if name.endswith('.xaml'):
                for element in ET.parse(os.path.join(folder, name)).iter():
                    key = element.attrib.get(KEY_ATTRIBUTE)
                    if key is not None:
                        found[key] = (element.text or '').strip()
        strings[lang] = found
    return strings


def code_keys(panel_folder):
    """The "ml_" keys the panel's code names as whole literals (tests excluded)."""
    keys = set()
    for root, dirs, files in os.walk(panel_folder):
        dirs[:] = [d for d in dirs if d != 'tests']
        for name in files:
            if name.endswith(('.cpp', '.h')):
                with open(os.path.join(root, name), encoding='utf-8', errors='replace') as source:
                    keys.update(CODE_KEY.findall(source.read()))
    return keys


def check_languages(strings, panel_folder):
    problems, checks = [], 0
    reference = strings.get(REFERENCE, {})
    for lang in LANGUAGES:
        checks += 1
        if lang not in strings:
            problems.append(f'language folder "{lang}" is missing')
    for lang, found in strings.items():
        checks += 1
        if lang not in LANGUAGES:
            problems.append(f'"{lang}" is not a language of the program')
        checks += 1
        if found.get('LanguageName') != lang:
            problems.append(f'{lang}: "LanguageName" is "{found.get("LanguageName")}"')
        for key in sorted(reference):
            checks += 1
            if not found.get(key):
                problems.append(f'{lang}: "{key}" is {"empty" if key in found else "missing"}')
    for key in sorted(code_keys(panel_folder)):
        checks += 1
        if key not in reference:
            problems.append(f'code names "{key}", which {REFERENCE} does not have')
    return checks, problems


def is_image_attribute(name):
    return name in ('Background.Image', 'Source') or name.startswith('Image.')


def check(resources):
    skin = os.path.join(resources, 'Skin', 'Glimmora')
    strings = language_strings(os.path.join(resources, 'lang'))
    keys = {lang: set(found) for lang, found in strings.items()}
    checks, problems = check_languages(strings, os.path.join(resources, '..', 'panel'))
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
