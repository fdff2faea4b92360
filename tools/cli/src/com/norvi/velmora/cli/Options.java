package com.norvi.velmora.cli;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** Command-line options of one subcommand: "--name VALUE", "--name=VALUE", "--switch", positionals. */
final class Options {
  private final String command;
  private final Map<String, Boolean> known = new LinkedHashMap<>(); // name -> takes a value
  private final Map<String, String> values = new HashMap<>();
  private final List<String> positionals = new ArrayList<>();

  Options(String command) {
    this.command = command;
  }

  Options value(String name) {
    known.put(name, true);
    return this;
  }

  Options flag(String name) {
    known.put(name, false);
    return this;
  }

  /** Parses; returns false when help was asked for. */
  boolean parse(String[] args, int from) throws CliException {
    for (int i = from; i < args.length; i++) {
      String arg = args[i];
      if (arg.equals("--help") || arg.equals("-h")) return false;
      if (arg.equals("--")) {
        for (int j = i + 1; j < args.length; j++) positionals.add(args[j]);
        break;
      }
      if (!arg.startsWith("--") || arg.length() == 2) {
        positionals.add(arg);
        continue;
      }
      String name = arg.substring(2);
      String inline = null;
      int eq = name.indexOf('=');
      if (eq >= 0) {
        inline = name.substring(eq + 1);
        name = name.substring(0, eq);
      }
      Boolean takesValue = known.get(name);
      if (takesValue == null) {
        throw CliException.usage("unknown option --" + name + " for '" + command + "' (see velmora " + command + " --help)");
      }
      if (takesValue) {
        if (inline == null) {
          if (i + 1 >= args.length) throw CliException.usage("option --" + name + " needs a value");
          inline = args[++i];
        }
        values.put(name, inline);
      } else {
        if (inline != null) throw CliException.usage("option --" + name + " takes no value");
        values.put(name, "");
      }
    }
    return true;
  }

  List<String> positionals() {
    return positionals;
  }

  boolean has(String name) {
    return values.containsKey(name);
  }

  String string(String name, String fallback) {
    return values.getOrDefault(name, fallback);
  }

  float level(String name, float fallback) throws CliException {
    String text = values.get(name);
    if (text == null) return fallback;
    try {
      float value = Float.parseFloat(text);
      if (!Float.isFinite(value)) throw new NumberFormatException();
      return value;
    } catch (NumberFormatException e) {
      throw CliException.usage("--" + name + " wants a number, not '" + text + "'");
    }
  }

  int integer(String name, int fallback, int min, int max) throws CliException {
    String text = values.get(name);
    if (text == null) return fallback;
    try {
      int value = Integer.parseInt(text.trim());
      if (value < min || value > max) throw new NumberFormatException();
      return value;
    } catch (NumberFormatException e) {
      throw CliException.usage("--" + name + " wants a whole number from " + min + " to " + max + ", not '" + text + "'");
    }
  }

  /** "WxH", each side from 1 to max. */
  int[] size(String name, int max) throws CliException {
    String text = values.get(name);
    if (text == null) return null;
    String[] parts = text.toLowerCase().split("x");
    try {
      if (parts.length != 2) throw new NumberFormatException();
      int w = Integer.parseInt(parts[0].trim());
      int h = Integer.parseInt(parts[1].trim());
      if (w < 1 || h < 1 || w > max || h > max) throw new NumberFormatException();
      return new int[] {w, h};
    } catch (NumberFormatException e) {
      throw CliException.usage("--" + name + " wants WIDTHxHEIGHT (1 to " + max + " each), not '" + text + "'");
    }
  }
}
