#!/usr/bin/env python3
"""Writes one face of a font collection as a font file of its own: extract_face.py in.ttc index out.otf"""
import sys

from fontTools.ttLib import TTCollection

TTCollection(sys.argv[1])[int(sys.argv[2])].save(sys.argv[3])
