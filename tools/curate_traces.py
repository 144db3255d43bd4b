#!/usr/bin/env python3
"""Writes resources/traces.txt, the trace database the scanner ships, from the public data sets
in ../shared/datasets (see resources/TRACES.md): toolbar and helper-object class identifiers,
three lists of malicious browser extensions, and the file and registry locations of named
families from two vendors' indicator collections.

Curation is default-deny. Every source has a reader that turns its rows into candidate
locations (a class, an extension, a file, a registry key or value, a service, a task); every
kind of location has a rule set that either turns a candidate into records or names the rule
that leaves it out. The tool prints the records shipped per source and per kind and the number
left out per rule. A location given by two sources is shipped once, under the first source in
SOURCES order.

Usage: python3 tools/curate_traces.py [--datasets DIR] [--output PATH] [--date DATE]
Standard library only. The output is validated before it is written. It carries the date of
the curation in a "# Curated: YYYY-MM-DD HH:MM:SS" line (CURATION_DATE, or --date): the build
makes it the skin's LastUpdate, the date the program shows and compares with the service's.
"""

import argparse
import collections
import csv
import json
import re
import sys
import unicodedata
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
# The data sets live beside the checkout, in a "shared/datasets" folder of the nearest parent
# that has one (a worktree sits a level deeper than the main checkout).
DEFAULT_DATASETS = next((p / "shared" / "datasets" for p in REPO.parents
                         if (p / "shared" / "datasets").is_dir()),
                        REPO.parent / "shared" / "datasets")
DEFAULT_OUTPUT = REPO / "resources" / "traces.txt"

# The date of this curation: when the rules and the data sets were last reviewed together and
# traces.txt made from them. Move it forward with every change of either; the output is the
# same bytes for the same inputs and date.
CURATION_DATE = "2027-01-02 03:30:00"
CURATION_DATE_RE = re.compile(r"^(20\d\d)-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)$")
CURATED_PREFIX = "# Curated: "

HEADER = [
    "# Quintaro Velmora quick scanner: built-in trace database (record text).",
    "# Made from public indicator data by tools/curate_traces.py (see resources/TRACES.md for",
    "# the sources, their commits and the rules); licences and credits in resources/NOTICE.",
    "# Generated; edit the script, not this file.",
]

# ---------------------------------------------------------------------------------------------
# Toolbar and helper-object classes (toolbar-guids, MIT).

# program_name (exactly as in the CSV) -> family name shown to the user.
# Names: PUP.Toolbar.<Name> bundled toolbars, Hijacker.<Name> search hijackers,
# Adware.<Name> ad injectors and ad-supported programs, PUP.<Name> other unwanted programs.
KEEP = {
    # --- Ask toolbar and Ask Partner Network (APN) toolbars bundled with freeware.
    # The APN entries carry APN's ASCII-coded identifiers (ending 7A786E7484D7 / A758B70C....).
    "Ask Toolbar / Search App / Installer / Ask.com Updater / Shopping App by Ask": "PUP.Toolbar.Ask",
    "Alawar Ask Toolbar": "PUP.Toolbar.Ask",  # the Ask Toolbar BHO class itself
    "AskBar BHO": "PUP.Toolbar.Ask",
    "Media Search App (Ask)": "PUP.Toolbar.Ask",
    "FrostWire Toolbar": "PUP.Toolbar.FrostWire",  # APN toolbar, not the FrostWire client
    "KMP Media Toolbar": "PUP.Toolbar.KMPMedia",  # APN toolbar bundled with the player
    "MP3 Rocket Toolbar": "PUP.Toolbar.MP3Rocket",  # APN toolbar

    # --- Conduit "community toolbar" platform toolbars bundled with freeware and P2P clients.
    "uTorrentBar_ES / DE / IT / NL / PT Toolbar": "PUP.Toolbar.uTorrentBar",
    "uTorrentControl2 Toolbar": "PUP.Toolbar.uTorrentControl",
    "uTorrentControl3 Toolbar": "PUP.Toolbar.uTorrentControl",
    "BitTorrentBar Toolbar": "PUP.Toolbar.BitTorrentBar",
    "BittorrentBar_NL Toolbar": "PUP.Toolbar.BitTorrentBar",
    "Vuze Remote Toolbar v9.8": "PUP.Toolbar.VuzeRemote",
    "softonic.com4 Toolbar": "PUP.Toolbar.Softonic",
    "softonic-de3 Toolbar": "PUP.Toolbar.Softonic",
    "Softonic VLC EN Toolbar": "PUP.Toolbar.Softonic",
    "BrotherSoft Extreme Toolbar": "PUP.Toolbar.BrothersoftExtreme",
    "Download Energy Toolbar": "PUP.Toolbar.DownloadEnergy",
    "DVD Video Soft Toolbar": "PUP.Toolbar.DVDVideoSoft",
    "WiseConvert 2.1 Toolbar": "PUP.Toolbar.WiseConvert",
    "WiseConvert / 2.2 / G2 / G3 Toolbar": "PUP.Toolbar.WiseConvert",
    "jZip Toolbar": "PUP.Toolbar.jZip",

    # --- Mindspark (IAC) themed search toolbars.
    "MapsGalaxy Toolbar": "PUP.Toolbar.MapsGalaxy",
    "DailyBibleGuide Toolbar": "PUP.Toolbar.DailyBibleGuide",
    "TelevisionFanatic Toolbar": "PUP.Toolbar.TelevisionFanatic",
    "FilmFanatic Toolbar": "PUP.Toolbar.FilmFanatic",
    "RadioRage Toolbar": "PUP.Toolbar.RadioRage",
    "HeadlineAlley Toolbar": "PUP.Toolbar.HeadlineAlley",
    "DictionaryBoss Toolbar": "PUP.Toolbar.DictionaryBoss",
    "ReferenceBoss Toolbar": "PUP.Toolbar.ReferenceBoss",
    "TotalRecipeSearch Toolbar": "PUP.Toolbar.TotalRecipeSearch",
    "GamingWonderland Toolbar": "PUP.Toolbar.GamingWonderland",
    "Retrogamer Toolbar": "PUP.Toolbar.Retrogamer",
    "Webfetti Toolbar": "PUP.Toolbar.Webfetti",
    "Zwinky Toolbar": "PUP.Toolbar.Zwinky",
    "MyWebFace Toolbar": "PUP.Toolbar.MyWebFace",
    "SoccerInferno Toolbar": "PUP.Toolbar.SoccerInferno",
    "FaceSmooch Toolbar": "PUP.Toolbar.FaceSmooch",
    "BringMeSports Toolbar": "PUP.Toolbar.BringMeSports",
    "Smileys We Love Toolbar": "PUP.Toolbar.SmileysWeLove",
    "InboxAce Toolbar": "PUP.Toolbar.InboxAce",

    # --- Linkury "Smartbar" toolbars.
    "Linkury Community Smartbar": "PUP.Toolbar.LinkurySmartbar",
    "LPT System Updater (Linkury)": "PUP.Toolbar.LinkurySmartbar",
    "Safefinder Smartbar": "PUP.Toolbar.SafeFinderSmartbar",
    "SafeFinder Smartbar": "PUP.Toolbar.SafeFinderSmartbar",
    "Shopping Helper Smartbar": "PUP.Toolbar.ShoppingHelperSmartbar",
    "Muvic Smartbar": "PUP.Toolbar.MuvicSmartbar",
    "Yahoo Community Smartbar": "PUP.Toolbar.YahooCommunitySmartbar",  # Linkury product
    "Yahoo Community Smartbar / Yahoo Community Smartbar Engine": "PUP.Toolbar.YahooCommunitySmartbar",
    "Messenger Plus! Community Smartbar Toolbar": "PUP.Toolbar.MessengerPlusSmartbar",

    # --- Other bundled search toolbars widely detected as potentially unwanted.
    "ALOT Appbar Toolbar / Helper": "PUP.Toolbar.ALOT",
    "Babylon Toolbar": "PUP.Toolbar.Babylon",
    "Iminent Toolbar": "PUP.Toolbar.Iminent",
    "Crawler.com / Crawler / Crawler Helper Toolbar": "PUP.Toolbar.Crawler",
    "Inbox Toolbar": "PUP.Toolbar.Inbox",  # Inbox.com toolbar
    "IE SweetPacks Toolbar": "PUP.Toolbar.SweetPacks",
    "Internet Explorer Toolbar by SweetPacks": "PUP.Toolbar.SweetPacks",
    "SweetIM for Messenger 3.6 / SweetIM Toolbar": "PUP.Toolbar.SweetIM",
    "Search Results Toolbar": "PUP.Toolbar.SearchResults",
    "StartNow Toolbar": "PUP.Toolbar.StartNow",
    "Somoto Toolbar": "PUP.Toolbar.Somoto",
    "Visicom Toolbar": "PUP.Toolbar.Visicom",
    "VShareToolbar / vshare.tv Bar Toolbar": "PUP.Toolbar.VShare",
    "Freecorder Toolbar": "PUP.Toolbar.Freecorder",
    "ChatVibes Toolbar": "PUP.Toolbar.ChatVibes",
    "Starware Casual Games Toolbar": "PUP.Toolbar.Starware",

    # --- Search hijackers.
    "Delta Chrome Toolbar": "Hijacker.Delta",
    "Snap.Do": "Hijacker.SnapDo",
    "V9-Toolbar": "Hijacker.V9",
    "istart.webssearches.com": "Hijacker.IStartWebssearches",

    # --- Ad injectors and ad-supported programs with a known name.
    "ADDICT-THING Class (Buzzdock Ads)": "Adware.Buzzdock",
    "BuzzDock Adware": "Adware.Buzzdock",
    "PageRage Toolbar": "Adware.Yontoo.PageRage",
    "Yontoo.Pagerage": "Adware.Yontoo.PageRage",
    "AZESearch Toolbar / ZToolbar": "Adware.AZESearch",
    "ArcadeGiant": "Adware.ArcadeGiant",
    "GameVance": "Adware.GameVance",
    "Vaudix": "Adware.Vaudix",
    "WebCake.BHO": "Adware.WebCake",
    "Websteroids": "Adware.Websteroids",
    "StormWatchPUP": "Adware.StormWatch",
    "PUP Optional Multiplug": "Adware.Multiplug",
    "BlockAndSurf": "Adware.BlockAndSurf",
    "BlockAndSurf Toolbar": "Adware.BlockAndSurf",
    "Safer-Surf": "Adware.SaferSurf",
    "YoutubeAdBlocker": "Adware.YoutubeAdBlocker",
    "YTAdRemovaL": "Adware.YTAdRemoval",
    "Fliptoast by W3i": "Adware.Fliptoast",
    "Music Oasis by W3i": "Adware.MusicOasis",

    # --- Coupon / price-comparison ad injectors (browser helper objects that insert ads).
    "allday savings": "Adware.AllDaySavings",
    "CouponAmazing": "Adware.CouponAmazing",
    "DealNoDeal": "Adware.DealNoDeal",
    "EnjoyCoupon": "Adware.EnjoyCoupon",
    "GoSave extension": "Adware.GoSave",
    "GreatSaver": "Adware.GreatSaver",
    "KinGCoupon": "Adware.KinGCoupon",
    "LowPrices": "Adware.LowPrices",
    "MinimumPrice Software": "Adware.MinimumPrice",
    "PriceLess!": "Adware.PriceLess",
    "PriceMinus": "Adware.PriceMinus",
    "Re-markit Software": "Adware.ReMarkit",
    "RoboSaver Software": "Adware.RoboSaver",
    "SalePlus / SfKpCouponApp": "Adware.SalePlus",
    "SaveOn": "Adware.SaveOn",
    "SaverPro": "Adware.SaverPro",
    "Savings Bull / SavingsBullFilter": "Adware.SavingsBull",
    "ShopaDrop": "Adware.ShopaDrop",
    "SpecialSavings": "Adware.SpecialSavings",
    "Supra Savings": "Adware.SupraSavings",
    "topbuyer": "Adware.TopBuyer",
    "websaver": "Adware.WebSaver",

    # --- The same ad-injector generation under deliberately misspelt, randomly capitalised
    # names (the name is kept as the program shows it, so the user recognises it).
    "BBuYNsave": "Adware.BBuYNsave",
    "BEtteerPPriceoCChec": "Adware.BEtteerPPriceoCChec",
    "BitSaverr": "Adware.BitSaverr",
    "Browse and SHop": "Adware.BrowseAndSHop",
    "bUyandBrowseu": "Adware.bUyandBrowseu",
    "CHeaupMe": "Adware.CHeaupMe",
    "ConVertsPDF": "Adware.ConVertsPDF",
    "CCoupSCanneR": "Adware.CCoupSCanneR",
    "conTiinuetoSavee": "Adware.conTiinuetoSavee",
    "CoouupExteonnsioen": "Adware.CoouupExteonnsioen",
    "dAilyypRize": "Adware.dAilyypRize",
    "ddeal44rEAl": "Adware.ddeal44rEAl",
    "DDealEXpreuss": "Adware.DDealEXpreuss",
    "dealsteeR": "Adware.dealsteeR",
    "DiSecOUnntLLocator": "Adware.DiSecOUnntLLocator",
    "doownloAditkeeP.": "Adware.doownloAditkeeP",
    "doleluaRsAover": "Adware.doleluaRsAover",
    "EixTrraShoppperr": "Adware.EixTrraShoppperr",
    "ExsatraSavinngs": "Adware.ExsatraSavinngs",
    "ExSetraCooupon": "Adware.ExSetraCooupon",
    "fastsaLer": "Adware.fastsaLer",
    "ffreie2you": "Adware.ffreie2you",
    "FiinndBestDeaal Software": "Adware.FiinndBestDeaal",
    "FuonDeealls Software": "Adware.FuonDeealls",
    "grreatSaving": "Adware.grreatSaving",
    "HHappy2SaiVe BHO": "Adware.HHappy2SaiVe",
    "IIsaaver Software": "Adware.IIsaaver",
    "JooniCoupoaN Software": "Adware.JooniCoupoaN",
    "LucckYCoupon": "Adware.LucckYCoupon",
    "loewrate BHO": "Adware.loewrate",
    "NeetoCOOupon Software": "Adware.NeetoCOOupon",
    "NeewSaver Software": "Adware.NeewSaver",
    "offerSOftu": "Adware.offerSOftu",
    "RanddomPrIce": "Adware.RanddomPrIce",
    "RegulArDeAls Software": "Adware.RegulArDeAls",
    "rocckettsalee": "Adware.rocckettsalee",
    "RuoyaulCoupaonn": "Adware.RuoyaulCoupaonn",
    "saevvErOOn": "Adware.saevvErOOn",
    "SaleesMAgnaet": "Adware.SaleesMAgnaet",
    "SalesiChueCker": "Adware.SalesiChueCker",
    "sAvverebox": "Adware.sAvverebox",
    "SaveerAddon": "Adware.SaveerAddon",
    "savinshopo": "Adware.savinshopo",
    "SaverExtenSIOin": "Adware.SaverExtenSIOin",
    "saferwweb": "Adware.saferwweb",
    "sHoppingchhiP": "Adware.sHoppingchhiP",
    "siaLeofferr": "Adware.siaLeofferr",
    "ssaveitkeEEP": "Adware.ssaveitkeEEP",
    "TAkeTheCOupoN": "Adware.TAkeTheCOupoN",
    "TicaTaCouppon": "Adware.TicaTaCouppon",
    "tPerfectCoupon": "Adware.tPerfectCoupon",
    "uNisaales": "Adware.uNisaales",
    "Webbsaveers": "Adware.Webbsaveers",

    # --- Other potentially unwanted programs with a browser helper object.
    "bProtector pup": "PUP.bProtector",  # browser-settings "protector" that locks a hijack
    "PUP.DownLoadAndSA": "PUP.DownLoadAndSA",
    "iLivid Download Manager": "PUP.iLivid",
    "Imbooster": "PUP.Imbooster",
    "InstallIQ Updater": "PUP.InstallIQ",  # W3i bundling installer's updater
    "PremierOpinion": "PUP.PremierOpinion",  # market-research monitor, usually bundled
    "Relevant Knowledge (Virus)": "PUP.RelevantKnowledge",  # market-research monitor
    "YourFileDownloader": "PUP.YourFileDownloader",
}

# Class identifiers of kept programs that are still not shipped.
EXCLUDED_GUIDS = {
    # Hand-made placeholder pattern (also used by another, unrelated toolbar in the list,
    # {10000000-1000-1000-1000-100000000000}); too likely to be reused by other software.
    "{10000000-1000-1000-1000-100000000003}": "placeholder identifier",
}

# Records from knowledge rather than the data set: (family, record), one comment each.
HAND_ADDED = [
    # Ask Toolbar: the toolbar / BHO DLL in Ask's own Program Files folder (the file that
    # registers the Ask Toolbar BHO class {D4027C7F-154A-4066-A1AD-4243D8127440}).
    ("PUP.Toolbar.Ask", r"6|PUP.Toolbar.Ask|programfilesdir+\Ask.com\GenericAskToolbar.dll"),
]

# The partner network's installers name their products with ASCII-coded identifiers ending in
# 7A786E7484D7 or holding A758B70C. The source list targets them with uninstall commands: they
# are installer product codes, not COM classes, so class, helper-object and toolbar traces of
# them would never match. Their uninstall keys are not shipped either: removing only those
# would leave the toolbar installed without a way to uninstall it.
PRODUCT_CODE_RE = re.compile(r"7A786E7484D7\}$|A758B70C", re.I)


GUID_RE = re.compile(r"^\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$", re.I)
BHO_KEY = r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects"
TOOLBAR_KEY = r"\SOFTWARE\Microsoft\Internet Explorer\Toolbar"
TOKENS = (
    "programfilesdir commonfilesdir systemroot appdata localsettings localappdata commonappdata "
    "desktop commondesktop startup commonstartup personal recent fonts programs startmenu "
    "commonprograms commonstartmenu cache temp userprofile"
).split()
ROOTS = ("HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
         "HKEY_CURRENT_CONFIG")
MAX_RECORD = 259

# ---------------------------------------------------------------------------------------------
# Browser extensions (palant-list CC0, sentry MIT, chrome-mal-ids CC BY 4.0).

EXTENSION_ID_RE = re.compile(r"^[a-p]{32}$")

# Where software outside the browser's store registers an extension for installation. The
# machine-wide keys are looked up in both registry views by the scanner's view rules.
CHROME_EXTENSION_KEYS = [
    ("HKEY_LOCAL_MACHINE", r"\SOFTWARE\Google\Chrome\Extensions"),
    ("HKEY_CURRENT_USER", r"\Software\Google\Chrome\Extensions"),
]
EDGE_EXTENSION_KEYS = [
    ("HKEY_LOCAL_MACHINE", r"\SOFTWARE\Microsoft\Edge\Extensions"),
    ("HKEY_CURRENT_USER", r"\Software\Microsoft\Edge\Extensions"),
]

# The browsers' own component and preinstalled extensions: never a trace, whatever a list says.
BROWSER_OWN_EXTENSIONS = {
    "ahfgeienlihckogmohjhadlkjgocpleb",  # Chrome Web Store
    "mhjfbmdgcfjbbpaeojofohoefgiehjai",  # Chrome PDF Viewer
    "nkeimhogjdpnpccoofpliimaahmaaome",  # Google Hangouts (component)
    "pkedcjkdefgpdelpbcmbmeomcjbeemfm",  # Chrome Media Router / Cast
    "ghbmnnjooekpmoecnnnilnnbdlolhkhi",  # Google Docs Offline
    "kmendfapggjehodndflmmgagdbamhnfd",  # CryptoTokenExtension
    "gfdkimpbcpahaombhbimeihdjnejgicl",  # Feedback
    "neajdppkdcdipfabeoofebfddakdcjhd",  # Google Network Speech
    "nmmhkkegccagdldgiimedpiccmgmieda",  # Chrome Web Store Payments
    "aapocclcgogkmnckokdopfmhonfmgoek",  # Slides
    "felcaaldnbdncclmgdcncolpebgiejap",  # Sheets
    "aohghmighlieiainnegkcijnfilokake",  # Docs
    "apdfllckaahabafndbhieahigkjlhalf",  # Google Drive
    "blpcfgokakmgnkcojhhkbfbldkacnbeo",  # YouTube
    "pjkljhegncpnkpknbcohdijeoejaedia",  # Gmail
    "jmjflgjpcpepeafmmgdpfkogkghcpiha",  # Edge: built-in component
    "ncbjelpjchkpbikbpkcchkhkblodoama",  # Edge: built-in component
    "iglcjdemknebjbklcgkfaebgojjphkec",  # Edge: built-in component
}

# chrome-mal-ids NOTES lead with the campaign where it is known: (pattern, family part).
CAMPAIGNS = [
    (r"DBX Tecnologia", "DBXWhatsApp"),
    (r"Palant Jun 2023 affiliate fraud|Palant cluster C000003", "AffiliateFraud"),
    (r"Socket April 2026 MaaS", "CloudMaaS"),
    (r"YowGames", "YowGames"),
    (r"DarkSpectre|ShadyPanda", "ShadyPanda"),
    (r"serasearchtop", "Serasearchtop"),
    (r"TabPlugins", "TabPlugins"),
    (r"Phoenix Invicta", "PhoenixInvicta"),
    (r"Krebs/Nguyen", "FakeBrand"),
    (r"RedDirection", "RedDirection"),
    (r"Browser game extensions", "BrowserGames"),
    (r"McAfee affiliate fraud|langhort", "Langhort"),
    (r"PCVARK", "PCVARK"),
    (r"ReasonLabs cashback killer", "CashbackKiller"),
    (r"Pixatab", "Pixatab"),
    (r"AITOPIA impersonator|Prompt Poaching", "PromptPoaching"),
    (r"SearchBlox", "SearchBlox"),
    (r"unknow\.com", "Unknow"),
    (r"Dormant Colors", "DormantColors"),
    (r"VK Styles", "VKStyles"),
    (r"adindex", "AdIndex"),
    (r"TamperedChef", "TamperedChef"),
]
# Stubs without a name, by the report that listed them: (pattern on SOURCE, family part).
SOURCE_CAMPAIGNS = [
    (r"GalComm", "GalComm"),
    (r"crxcavator-malvertising", "Malvertising"),
    (r"mycrypto|crypto-firewall", "FakeCryptoWallet"),
    (r"habr\.com", "FakeVideoDownloader"),
]
# palant-list sections, by the article that heads them.
PALANT_SECTIONS = [
    (r"more-malicious-extensions", "Serasearchtop"),
    (r"pcvark", "PCVARK"),
    (r"another-cluster.*#c000003", "AffiliateFraud"),
    (r"another-cluster", "AffiliateFraud"),
    (r"browser-extension-games", "BrowserGames"),
]
ADWARE_THREATS = {"adware", "click-fraud", "browser-hijack", "malvertising", "unknown", ""}
# Threat types of an extension that was legitimate and turned bad only in some versions.
HIJACKED_THREATS = {"ownership-transfer"}
SOLD_RULE = "legitimate extension, sold or hijacked, bad only in some versions"
ONE_LIST_RULE = "only an automated score, a store removal or one list"
# Lists that name IDs without an account of what the extension does: one scores extensions
# automatically and imports store removals, the others are bare lists. A row that rests on
# one of them alone is not evidence; two of them naming an ID are.
LIST_ONLY_URLS = re.compile(r"github\.com/toborrm9/malicious_extension_sentry"
                            r"|github\.com/gnyman/chromium-mal-ids"
                            r"|github\.com/chartingshow/crypto-firewall", re.I)
LIST_NAMES = {"github.com/toborrm9/malicious_extension_sentry": "sentry",
              "github.com/gnyman/chromium-mal-ids": "gnyman",
              "github.com/chartingshow/crypto-firewall": "crypto-firewall"}
# Legitimate extensions that were sold or whose developer was compromised, and that turned bad
# only in some versions, whatever a list says of them. Every other listing of the same
# extension (the same name under another ID) is left out with them.
SOLD_EXTENSIONS = {
    # Sold in 2020; the new owner's update loaded remote code, removed from the store in
    # February 2021. https://www.xda-developers.com/google-chrome-the-great-suspender-malware/
    "klbibkeccnjlkjkiokjodocebajanakg": "The Great Suspender",
    # Both sold in October 2020; the buyer's updates stole cookies. https://www.zdnet.com/
    # article/google-removes-two-chrome-ad-blockers-caught-hijacking-cookies/
    "gabbbocakeomblphkmmnoamkioajlkfo": "Nano Adblocker",
    "ggolfgbegefeeoocgjbmkembbncoadlb": "Nano Defender",
    # Open-source image zoom, sold; later versions collected browsing data (DataSpii, 2019).
    # https://securitywithsam.com/2019/07/dataspii-leak-via-browser-extensions/
    "nonjdcjchghhkdoolnlbekcfllmednbl": "Hover Zoom",
    # An enterprise data-loss product; one version (24.10.4, December 2024) was published with
    # the developer's stolen credentials and replaced a day later.
    # https://secureannex.com/blog/cyberhaven-extension-compromise/
    "pajkjnmeojmbapicmbpliphjmcekeaac": "Cyberhaven security extension",
}

# ---------------------------------------------------------------------------------------------
# Named families' locations (ESET BSD-2-Clause, FireEye Apache-2.0).

# Folder variables of the sources -> the scanner's location token (with a sub-path the token
# stands for, if any). A folder no token names (the public profile, a particular drive) has
# no entry and its locations are left out.
FOLDER_VARIABLES = {
    "appdata": "appdata",
    "localappdata": "localappdata",
    "temp": "temp",
    "tmp": "temp",
    "userprofile": "userprofile",
    "windir": "systemroot",
    "systemroot": "systemroot",
    "sysdir": r"systemroot+\System32",
    "system": r"systemroot+\System32",
    "system32": r"systemroot+\System32",
    "programfiles": "programfilesdir",
    "programfiles(x86)": "programfilesdir",
    "programw6432": "programfilesdir",
    "commonprogramfiles": "commonfilesdir",
    "commonprogramfiles(x86)": "commonfilesdir",
    "programdata": "commonappdata",
    "allusersprofile": "commonappdata",
    "commonappdata": "commonappdata",
    "startup": "startup",
    "commonstartup": "commonstartup",
    "desktop": "desktop",
    "personal": "personal",
    "mydocuments": "personal",
}
# Literal folders (lower case, a "*" stands for one user name) -> token, longest first.
LITERAL_FOLDERS = [
    (r"c:\documents and settings\all users\application data", "commonappdata"),
    (r"c:\documents and settings\*\local settings\application data", "localappdata"),
    (r"c:\documents and settings\*\local settings\temp", "temp"),
    (r"c:\documents and settings\*\application data", "appdata"),
    (r"c:\documents and settings\*\start menu\programs\startup", "startup"),
    (r"c:\users\*\appdata\roaming\microsoft\windows\start menu\programs\startup", "startup"),
    (r"c:\users\*\appdata\local\temp", "temp"),
    (r"c:\users\*\appdata\local", "localappdata"),
    (r"c:\users\*\appdata\roaming", "appdata"),
    (r"c:\programdata", "commonappdata"),
    (r"c:\program files (x86)\common files", "commonfilesdir"),
    (r"c:\program files\common files", "commonfilesdir"),
    (r"c:\program files (x86)", "programfilesdir"),
    (r"c:\program files", "programfilesdir"),
    (r"c:\windows", "systemroot"),
]
# Below a token: the sub-folders that another token names exactly.
TOKEN_SUBFOLDERS = {
    "userprofile": [
        (r"\appdata\roaming\microsoft\windows\start menu\programs\startup", "startup"),
        (r"\appdata\local\temp", "temp"),
        (r"\appdata\local", "localappdata"),
        (r"\appdata\roaming", "appdata"),
        (r"\local settings\application data", "localappdata"),
        (r"\local settings\temp", "temp"),
        (r"\application data", "appdata"),
        (r"\desktop", "desktop"),
    ],
    "commonappdata": [(r"\application data", "commonappdata")],
    "localappdata": [(r"\temp", "temp")],
}
# Path fragments of indicators that match "contains" (OpenIOC): a fragment that begins with
# one of these folder tails names that folder; anything else is not a full location.
FRAGMENT_FOLDERS = [
    (r"appdata\local\temp", "temp"),
    (r"local settings\temp", "temp"),
    (r"local settings\application data", "localappdata"),
    (r"appdata\local", "localappdata"),
    (r"appdata\roaming", "appdata"),
    (r"\all users\application data", "commonappdata"),
    (r"application data", "appdata"),
    (r"\programdata", "commonappdata"),
    (r"start menu\programs\startup", "startup"),
    (r"temp", "temp"),
]

# The system folders, below systemroot. A file there with a name of Windows' own is left out,
# even where Windows keeps no such file in that folder: deleting it could break the system.
SYSTEM_FOLDERS = {"", "system", "system32", "syswow64", "system32\\drivers", "syswow64\\drivers",
                  "system32\\wbem", "syswow64\\wbem", "inf", "fonts", "help", "debug", "tasks",
                  "winsxs", "servicing", "apppatch", "system32\\tasks", "security", "ntds"}
WINDOWS_FILE_NAMES = set("""
acpi.sys advapi32.dll alg.exe amsi.dll appinfo.dll atl.dll audiodg.exe authui.dll bcrypt.dll
bootmgr cabinet.dll cdd.dll certutil.exe cfgmgr32.dll clb.dll clbcatq.dll cmd.exe combase.dll
comctl32.dll comdlg32.dll conhost.exe consent.exe credui.dll crypt32.dll cryptbase.dll
cryptsp.dll cscript.exe csrss.exe ctfmon.exe d3d9.dll d3d11.dll dbghelp.dll dcomlaunch.dll
dnsapi.dll dllhost.exe dpapi.dll drvinst.exe dwm.exe dxgi.dll explorer.exe fontdrvhost.exe
gdi32.dll gpsvc.dll hal.dll iertutil.dll imagehlp.dll imm32.dll iphlpapi.dll kernel32.dll
kernelbase.dll ksecdd.sys logonui.exe lsass.exe lsasrv.dll lsm.exe mmc.exe mpr.dll msacm32.dll
msasn1.dll mscoree.dll msctf.dll msdtc.exe mshta.exe mshtml.dll msi.dll msiexec.exe msimg32.dll
msv1_0.dll msvcp60.dll msvcrt.dll mswsock.dll ncrypt.dll ndis.sys netapi32.dll netlogon.dll
netsh.exe ntdll.dll ntoskrnl.exe ntmarta.dll ole32.dll oleaut32.dll powershell.exe
powrprof.dll profapi.dll psapi.dll rasapi32.dll reg.exe regedit.exe regsvr32.exe rpcrt4.dll
rsaenh.dll rundll32.exe samlib.dll samsrv.dll sc.exe schannel.dll schtasks.exe sechost.dll
secur32.dll services.exe setupapi.dll shell32.dll shlwapi.dll sihost.exe smss.exe spoolsv.exe
sppsvc.exe srvsvc.dll sspicli.dll svchost.exe taskhost.exe taskhostw.exe taskmgr.exe tcpip.sys
termsrv.dll tzres.dll ucrtbase.dll umpnpmgr.dll user32.dll userenv.dll userinit.exe
usp10.dll uxtheme.dll vaultcli.dll version.dll wbemcomn.dll wdigest.dll werfault.exe
wevtsvc.dll win32k.sys win32kfull.sys winhttp.dll wininet.dll wininit.exe winlogon.exe
winmm.dll winspool.drv wintrust.dll wkssvc.dll wlanapi.dll wldap32.dll wmiprvse.exe ws2_32.dll
wscript.exe wsock32.dll wtsapi32.dll wuauclt.exe wuaueng.dll xmllite.dll notepad.exe
calc.exe write.exe hh.exe winhlp32.exe regedt32.exe taskeng.exe wmic.exe winver.exe
mscorsvw.exe ngen.exe dxdiag.exe msinfo32.exe mstsc.exe systray.exe sfc.exe verclsid.exe
msdt.exe sdclt.exe fodhelper.exe eventvwr.exe computerdefaults.exe wusa.exe bitsadmin.exe
ipconfig.exe ping.exe net.exe net1.exe tasklist.exe taskkill.exe at.exe attrib.exe
msfte.dll mssrch.dll ntshrui.dll linkinfo.dll cscapi.dll fxsst.dll wbemprox.dll wmiutils.dll
searchindexer.exe searchprotocolhost.exe searchfilterhost.exe lpk.dll riched20.dll
riched32.dll msls31.dll mapi32.dll sxs.dll wow64.dll wow64cpu.dll wow64win.dll msdtctm.dll
msdtcprx.dll wer.dll faultrep.dll perfos.dll sqmapi.dll wbemsvc.dll fastprox.dll
atbroker.exe displayswitch.exe hosts lmhosts networks protocol ntds.dit winrm.vbs
winprint.dll cleanmgr.exe dnscmd.exe netstat.exe davclnt.dll csc.exe cvtres.exe msbuild.exe
slmgr.vbs
""".split())

# Vendors and programs whose folders and keys belong to Windows or to mainstream software. A
# file under such a folder, or a key of such a vendor, is left out: the families imitate them
# (a fake updater next to the real one), and the cleaner must never delete the real ones.
MAINSTREAM_VENDORS = {name.strip() for name in """
microsoft, windows, windows nt, microsoft.net, internet explorer, windows defender,
windows mail, windows media player, windows sidebar, messenger, outlook express,
microsoft office, office, onedrive, skype, teams, edge, google, chrome, googleupdate, mozilla,
mozilla firefox, firefox, thunderbird, adobe, acrobat, oracle, sun, java, javasoft, apple,
apple computer, itunes, lenovo, dell, hp, hewlett-packard, intel, nvidia,
nvidia corporation, amd, ati, realtek, spotify, whatsapp, telegram desktop, dropbox, opera,
opera software, zoom, steam, valve, vmware, virtualbox, norton360, norton,
symantec, mcafee, kaspersky lab, avast software, avg, eset, bitdefender, malwarebytes,
trend micro, foxit software, foxit, solarwinds, citrix, cisco, logitech, visual studio,
visual studio 2005, common files,
classes, policies, clients, winrar, 7-zip, notepad++, videolan, ultraviewer, teamviewer,
anydesk, bonjour, laps, gpg4win
""".replace("\n", " ").split(",")} - {""}

# Windows' own services: a service key of that name is never a trace.
WINDOWS_SERVICES = set("""
alg appinfo appmgmt audiosrv bfe bits browser certpropsvc cryptsvc dcomlaunch dhcp dnscache
dot3svc dps eaphost eventlog eventsystem fax fdphost fontcache gpsvc hidserv ikeext iphlpsvc
keyiso lanmanserver lanmanworkstation lmhosts mpssvc msdtc msiserver netlogon netman netprofm
nla nsi p2psvc pcasvc plugplay policyagent power profsvc protectedstorage rasauto rasman
remoteregistry rpcss rpceptmapper samss schedule seclogon sens sharedaccess shellhwdetection
spooler sppsvc ssdpsrv sstpsvc stisvc swprv sysmain tapisrv termservice themes trkwks
trustedinstaller umrdpservice upnphost uxsms vds vss w32time wbengine wcncsvc wdisystemhost
wecsvc wercplsupport wersvc windefend winhttpautoproxysvc winmgmt winrm wlansvc wmpnetworksvc
wscsvc wsearch wuauserv wudfsvc xmlprov tcpip afd ndis http netbt mrxsmb rdbss nsiproxy
clr_optimization_v2.0.50727_32 clr_optimization_v2.0.50727_64 clr_optimization_v4.0.30319_32
clr_optimization_v4.0.30319_64 csc cscservice dfsc diagtrack dmwappushservice lsm mountmgr
mpsdrv netbios pcw sense wdboot wdfilter wdnisdrv wdnissvc wlidsvc mssmbios
""".split())

# Registry keys whose values are Windows settings (lower case, without root): a value trace
# there would delete a setting of the system.
WINDOWS_SETTING_KEYS = [
    r"software\microsoft\windows nt\currentversion\winlogon",
    r"software\microsoft\windows nt\currentversion\windows",
    r"software\microsoft\windows nt\currentversion\image file execution options",
    r"software\microsoft\windows\currentversion\explorer\shell folders",
    r"software\microsoft\windows\currentversion\explorer\user shell folders",
    r"software\microsoft\windows\currentversion\policies",
    r"software\policies",
    r"system\currentcontrolset\control",
    r"control panel",
    r"environment",
]
# Autostart keys: a value there names a program; the values of Windows' and mainstream
# programs (lower case) are left out.
RUN_KEYS = [
    r"software\microsoft\windows\currentversion\run",
    r"software\microsoft\windows\currentversion\runonce",
    r"software\microsoft\windows\currentversion\runservices",
]
MAINSTREAM_RUN_VALUES = {name.strip() for name in """
securityhealth, windowsdefender, windows defender, onedrive, skype, spotify, whatsapp,
googleupdate, googlechromeautolaunch, itunes, ituneshelper, adobe, adobearm,
adobe reader speed launcher, adobe acrobat speed launcher, java, jusched, sunjavaupdatesched,
steam, dropbox, discord, teams, ctfmon, ctfmon.exe, rtkaudiouservice, rthdvcpl, igfxtray,
hkcmd, persistence, nvbackend, vmware user process, vboxtray, msmsgs, msmsgr, userinit, shell
""".replace("\n", " ").split(",")} - {""}

# File names too common to name one family's file.
GENERIC_FILE_NAMES = {"readme.txt", "log.txt", "log.tmp", "note.txt", "notes.txt",
                      "thumbs.db", "desktop.ini", "settings.ini", "config.ini", "config.json",
                      "settings.cfg", "data.dat", "debug.log", "install.log", "setup.log",
                      "keys.txt", "test.exe", "temp.exe", "setup.exe", "update.exe",
                      "winmail.dat", "install.exe", "installer.exe", "tmp.exe"}

# Folders every program shares (the temporary folders, the roots of the profile folders, the
# Windows folder): a name there says which family made the file only when no program could
# have chosen it. (token, folder below it, lower case); the root of each token in
# SHARED_TOKENS.
SHARED_TOKENS = {"temp", "appdata", "localappdata", "commonappdata", "userprofile",
                 "systemroot", "programfilesdir", "commonfilesdir", "desktop", "personal"}
SHARED_FOLDERS = {("systemroot", "temp"), ("systemroot", "system32"),
                  ("systemroot", "syswow64"), ("systemroot", "system32\\spool\\prtprocs\\x64"),
                  ("systemroot", "system32\\spool\\prtprocs\\w32x86"),
                  ("systemroot", "system32\\spool\\drivers\\color"),
                  ("localappdata", "temp"), ("userprofile", "appdata\\local\\temp")}
# Stems of file names too common to tell one program's file from another's.
GENERIC_STEMS = set("""
backup banner cache cert certificate conf config cred creds credentials data database db debug
download downloads error errors file files image img info install installer license licence
list log logs main memlog new old output readme report reports result results run service
settings setup svc syslog temp test tmp update updater upload uploads
""".split())
# Names that legitimate software gives its temporary files and folders: OLE compound files
# (~DF<hex>.tmp), Word's (~WR<x><hex>.tmp), GetTempFileName's <prefix><4 hex>.tmp and
# <8 hex>.tmp, .NET's tmp<hex>.tmp, the Indy library's Indy<hex>.tmp, Office's CVR<hex>.tmp.cvr,
# Windows Installer's MSI<x>.tmp/.log, hotfix installers' KB<number>.log, Visual C++ setups'
# dd_vcredist* logs, 7-Zip's 7zO<hex> and WinRAR's Rar$<x> extraction folders.
TEMPORARY_NAMES = [re.compile(p, re.I) for p in (
    r"^~df[0-9a-f]+\.tmp$", r"^~wr[a-z][0-9a-f]*\.tmp$", r"^[a-z0-9]{0,3}[0-9a-f]{4}\.tmp$",
    r"^[0-9a-f]{8}\.tmp$", r"^tmp[0-9a-f]{1,8}\.tmp$", r"^indy[0-9a-f]+\.tmp$",
    r"^cvr[0-9a-f]{4}\.tmp\.cvr$", r"^msi[0-9a-z]{3,8}\.(?:tmp|log)$", r"^kb\d{6,7}\.log$",
    r"^dd_", r"^vmware-[a-z]+\.log$", r"^7zo[0-9a-f]+$", r"^rar\$")]
# Names of libraries and programs that legitimate setups place in the Windows, system and
# shared folders: a database client's (oci.dll), the C and C++ runtimes, OpenSSL, zlib, HP's
# helper and launcher that families load beside a fake (hpqhvsei.dll, hpqhvind.exe).
LIBRARY_NAMES = set("""
oci.dll oraociei11.dll oraociei12.dll sqlite3.dll libmysql.dll libmariadb.dll libpq.dll
libeay32.dll ssleay32.dll zlib1.dll zlib.dll hpqhvsei.dll hpqhvind.exe twain_32.dll fontedl.exe
msvcr71.dll msvcr80.dll msvcr90.dll msvcr100.dll msvcr110.dll msvcr120.dll msvcp71.dll
msvcp80.dll msvcp90.dll msvcp100.dll msvcp110.dll msvcp120.dll msvcp140.dll vcruntime140.dll
vcruntime140_1.dll mfc42.dll mfc100.dll mfc110.dll mfc120.dll mfc140.dll
""".split())
LIBRARY_PATTERNS = [re.compile(p) for p in (r"^libcrypto.*\.dll$", r"^libssl.*\.dll$",
                                            r"^python\d+\.dll$", r"^api-ms-win-.*\.dll$")]
# A name with a long run of digits (a tick count, a process-wide counter) or only digits is
# chosen afresh on every infection and matches nothing on another machine.
RANDOM_NAME_RE = re.compile(
    r"\d{6,}|^\d+(?:\.[a-z0-9]+)?$|^(?=[a-f]*\d)[0-9a-f]{4,8}\.[a-z0-9]+$", re.I)
# Six or more letters of both cases and no vowel, such as XKNqbpzl.txt: a random string.
VOWELLESS_RANDOM_RE = re.compile(r"^(?=[^.]*[a-z])(?=[^.]*[A-Z])"
                                 r"[b-df-hj-np-tv-zB-DF-HJ-NP-TV-Z]{6,}\.[a-z0-9]{2,4}$")
# Vendor keys under SOFTWARE whose name is a word any program may use.
GENERIC_VENDOR_KEYS = {"plus", "software", "app", "apps", "system", "windows", "sync", "client"}
# Folders that a source lists among its file names (lower case, as the source writes them).
KNOWN_FOLDERS = {
    # Ramsay's staging folders for collected documents, listed beside UserSetting and
    # NetCache\, which are folders too.
    r"%appdata%\microsoft\usersetting\mediacache",
    r"%allusersprofile%\mediacache",
}
# Saved copies of the files a family replaced, when a source does not say so in a heading.
BACKUP_LOCATIONS = set()
# Names that are subkeys of a class key, never its values: a source that gives one as a value
# (lnkfile "CurVer", shell\open "command") names the key.
SUBKEY_NAMES = {"curver", "command", "ddeexec", "inprocserver32", "localserver32",
                "defaulticon", "shell", "shellex", "treatas"}
# Tokens the scanner's table holds on no machine it runs on: the common folders are listed
# under the machine's Shell Folders, which the table does not read.
UNRESOLVED_TOKENS = {"commonappdata", "commonstartup", "commondesktop", "commonprograms",
                     "commonstartmenu"}

PLACEHOLDER_RE = re.compile(
    r"%rand|%random|@random@|%user_?name%|%computername%|<|>|\*|\?|\[|\]|\{random|\bX{3,}\b"
    r"|\.\.\.|…",
    re.I)
BUILD_PATH_RE = re.compile(
    r"\.pdb$|\\(?:source\\repos|projects?|release|debug|obj|x64\\release|build|src"
    r"|bin\\(?:release|debug))\\",
    re.I)
REGISTRY_ROOTS = {
    "hkey_local_machine": "HKEY_LOCAL_MACHINE", "hklm": "HKEY_LOCAL_MACHINE",
    "hkey_current_user": "HKEY_CURRENT_USER", "hkcu": "HKEY_CURRENT_USER",
    "hkey_classes_root": "HKEY_CLASSES_ROOT", "hkcr": "HKEY_CLASSES_ROOT",
    "hkey_users": "HKEY_USERS", "hku": "HKEY_USERS",
    "hkey_current_config": "HKEY_CURRENT_CONFIG", "hkcc": "HKEY_CURRENT_CONFIG",
}

# Family names of the write-ups' folders (ESET) and the collections' prefixes (FireEye) that
# yield locations. A folder that is a report over many families is not a family.
FAMILY_NAMES = {
    "glupteba": "Glupteba", "invisimole": "InvisiMole", "kryptocibule": "KryptoCibule",
    "oceanlotus": "OceanLotus", "stantinko": "Stantinko", "turla": "Turla",
    "machete": "Machete", "badiis": "BadIIS", "ramsay": "Ramsay", "xdspy": "XDSpy",
    "moustachedbouncer": "MoustachedBouncer", "sednit": "Sednit", "attor": "Attor",
    "greyenergy": "GreyEnergy", "industroyer": "Industroyer", "gamaredon": "Gamaredon",
    "evilnum": "Evilnum", "casbaneiro": "Casbaneiro", "mekotio": "Mekotio",
    "grandoreiro": "Grandoreiro", "numando": "Numando", "vadokrist": "Vadokrist",
    "guildma": "Guildma", "amavaldo": "Amavaldo", "ousaban": "Ousaban", "mispadu": "Mispadu",
    "janeleiro": "Janeleiro", "zumanek": "Zumanek", "lokorrito": "Lokorrito",
    "krachulka": "Krachulka", "apt_c_60": "APTC60", "ace_cryptor": "AceCryptor",
    "asylum_ambuscade": "AsylumAmbuscade", "mustang_panda": "MustangPanda",
    "evasive_panda": "EvasivePanda", "winnti_group": "Winnti", "okrum_ke3chang": "Okrum",
    "ballisticbobcat": "BallisticBobcat", "backdoordiplomacy": "BackdoorDiplomacy",
    "blackwood": "Blackwood", "ta410": "TA410", "powerpool": "PowerPool", "telebots": "TeleBots",
    "deprimon": "DePriMon", "dukes": "Dukes", "emotet": "Emotet", "gamarue": "Gamarue",
    "buhtrap": "Buhtrap", "rtm": "RTM", "hotpage": "HotPage", "especter": "ESPecter",
    "blacklotus": "BlackLotus", "donot": "Donot", "mirrorface": "MirrorFace",
    "goldenjackal": "GoldenJackal", "worok": "Worok", "polonium": "Polonium",
    "danabot": "DanaBot", "tick": "Tick", "gelsemium": "Gelsemium", "potao": "Potao",
    "modiloader": "ModiLoader", "mikroceen": "Mikroceen", "sparklinggoblin": "SparklingGoblin",
    "stealthfalcon": "StealthFalcon", "scarcruft": "ScarCruft", "agrius": "Agrius",
    "groundbait": "Groundbait", "ua_wipers": "UAWipers", "famoussparrow": "FamousSparrow",
    "ceranakeeper": "CeranaKeeper", "embargo": "Embargo", "cosmicbeetle": "CosmicBeetle",
    "interception": "Interception", "oilrig": "OilRig", "nukesped_lazarus": "NukeSped",
    "kasidet": "Kasidet", "signsight": "SignSight", "spalax": "Spalax",
    "winter_vivern": "WinterVivern",
    "stealthytrident": "StealthyTrident", "nightscout": "NightScout", "king_tut": "KingTut",
    "operation_jacana": "Jacana", "operation_texonto": "Texonto", "dnsbirthday": "DNSBirthday",
    "bandook": "Bandook", "swc-candiru": "Candiru", "windigo": "Windigo",
    "kimsuky_hotdoge_donutcat_case": "Kimsuky",
    "APT12": "APT12", "APT17": "APT17", "APT18": "APT18", "APT28": "APT28", "APT30": "APT30",
    "APT3": "APT3", "BlogPosts": None, "FIN4": "FIN4",
}
NOT_FAMILIES = {"README", "quarterly_reports", "exchange_exploitation", "pwa_phishing"}


@dataclass(frozen=True)
class Candidate:
    """One location a source names, before the rules."""

    source: str
    family: str
    kind: str  # class, extension, file, key, value, service, task
    location: str  # class: GUID; extension: ID; file: path as given; key/value: key path
    value: str = ""  # value name of a value
    fragment: bool = False  # a path that matches as a "contains" fragment, not a full path
    browsers: tuple = ("chrome", "edge")
    evidence: str = ""  # extension: "write-up", or the list that names it


class LeftOut(Exception):
    """A candidate that a rule leaves out; the message names the rule."""


def camel_name(text, limit=40):
    """The family-name part of a text: its words joined in capitals, Windows-1252 letters and
    digits only (accents transliterated). None when nothing representable is left."""
    text = "".join(c for c in unicodedata.normalize("NFKD", text)
                   if not unicodedata.combining(c))
    words = []
    for word in re.split(r"[^0-9A-Za-z\u00C0-\u024F]+", text):
        word = "".join(c for c in word if c.isascii() and c.isalnum())
        if word:
            words.append(word if word[0].isupper() or word.isupper() else word.capitalize())
    name = ""
    for word in words:
        if len(name) + len(word) > limit:
            break
        name += word
    return name or None


# ---------------------------------------------------------------------------------------------
# Readers: one per source, each yielding candidates.

def read_toolbars(datasets):
    """toolbar-guids: class identifiers of kept programs (KEEP)."""
    path = datasets / "toolbar-guids" / "toolbars_bhos_by_name.csv"
    with path.open(encoding="utf-8", newline="") as handle:
        rows = list(csv.DictReader(handle))
    program_names = {row["program_name"] for row in rows}
    unknown = sorted(set(KEEP) - program_names)
    if unknown:
        sys.exit(f"KEEP names not in the CSV: {unknown}")
    claimed_by_dropped = collections.defaultdict(set)
    for row in rows:
        key = row["key_name"].strip()
        if row["program_name"] not in KEEP and GUID_RE.match(key):
            claimed_by_dropped[key.upper()].add(row["program_name"])
    for row in rows:
        name, key = row["program_name"], row["key_name"].strip()
        if name not in KEEP:
            yield Candidate("toolbar-guids", "", "program", name)
            continue
        guid = key.upper()
        if guid in claimed_by_dropped:
            sys.exit(f"{guid} ({KEEP[name]}) is also listed under dropped program(s) "
                     f"{sorted(claimed_by_dropped[guid])}")
        yield Candidate("toolbar-guids", KEEP[name], "class", key)


def extension_family(threats, name):
    threat_set = {t.strip().lower() for t in threats.split(",")}
    kind = "Adware" if threat_set <= ADWARE_THREATS else "Trojan"
    return f"{kind}.BrowserExtension.{name}"


def row_evidence(row):
    """What a chrome-mal-ids row rests on: "write-up" when its notes lead with a named campaign
    or its source or article is an analyst's or a reporter's account; else the name of the
    list it was imported from (an automated score, a store removal or a bare list)."""
    if any(re.search(pattern, row["NOTES"]) for pattern, _ in CAMPAIGNS):
        return "write-up"
    for url in (row["SOURCE"], row["ARTICLE"]):
        if url.startswith("http") and not LIST_ONLY_URLS.search(url):
            return "write-up"
    for url in (row["SOURCE"], row["ARTICLE"]):
        match = LIST_ONLY_URLS.search(url)
        if match:
            return LIST_NAMES[match.group(0).lower()]
    return "chrome-mal-ids"


def chrome_mal_ids_row(row):
    """(family, browsers) of one chrome-mal-ids row, or LeftOut."""
    threats = row["THREAT-TYPE"]
    if (row["OWNERSHIP-TRANSFER"] == "1" or HIJACKED_THREATS & set(threats.lower().split(","))
            or row["TPCI-IDENTITY"] == "remediated" or row["TPCI-VERIFY"] == "4"
            or re.search(r"supply.chain", row["NOTES"], re.I)):
        raise LeftOut(SOLD_RULE)
    if row["CONFIRM-MAL"] == "0":
        raise LeftOut("not confirmed malicious")
    if row["TPCI-BEHAVIORAL"] == "clean":
        raise LeftOut("current version analysed clean")
    part = None
    for pattern, campaign in CAMPAIGNS:
        if re.search(pattern, row["NOTES"]):
            part = campaign
            break
    name = row["EXTID-NAME"].strip().strip("\"“”'")
    if part is None and name and name != "UNKNOWN" and "name unconfirmed" not in name:
        part = camel_name(name)
    if part is None:
        for pattern, campaign in SOURCE_CAMPAIGNS:
            if re.search(pattern, row["SOURCE"]):
                part = campaign
                break
    browser = row["BROWSER"].strip().lower()
    browsers = ("edge",) if browser == "edge" else ("chrome", "edge")
    return extension_family(threats, part or "Generic"), browsers


def extension_name_key(name):
    """An extension's name for comparing listings: letters and digits, lower case."""
    name = name.strip().strip("\"“”'")
    if not name or name == "UNKNOWN" or "name unconfirmed" in name:
        return None
    return re.sub(r"[^0-9a-z]+", "", name.lower()) or None


def row_campaign(row):
    return next((c for p, c in CAMPAIGNS if re.search(p, row["NOTES"])), None)


def read_chrome_mal_ids(datasets, withdrawn):
    """chrome-mal-ids: extension IDs with name, campaign and threat type. The IDs it knows as
    once-legitimate extensions (sold, hijacked, remediated) or as clean today are added to
    `withdrawn` (ID -> rule), which the other lists respect: they carry no such detail. A
    once-legitimate extension is withdrawn with every other listing of it: the same name under
    another ID (the other browser's store) and the rest of a campaign of sold extensions."""
    path = datasets / "browser-extensions" / "chrome-mal-ids-meta.csv"
    with path.open(encoding="utf-8", newline="") as handle:
        yield from chrome_mal_ids_candidates(list(csv.DictReader(handle)), withdrawn)


def chrome_mal_ids_candidates(rows, withdrawn):
    verdicts = {}
    for row in rows:
        try:
            verdicts[row["EXTID"].strip()] = chrome_mal_ids_row(row)
        except LeftOut as reason:
            verdicts[row["EXTID"].strip()] = reason
    sold_names, sold_campaigns = set(), set()
    for row in rows:
        ext_id = row["EXTID"].strip()
        if ext_id in SOLD_EXTENSIONS or (isinstance(verdicts[ext_id], LeftOut)
                                         and str(verdicts[ext_id]) == SOLD_RULE):
            sold_names |= {extension_name_key(row["EXTID-NAME"]),
                           extension_name_key(row["TPCI-STORE-NAME"])} - {None}
            if row_campaign(row):
                sold_campaigns.add(row_campaign(row))
    for row in rows:
        ext_id = row["EXTID"].strip()
        names = {extension_name_key(row["EXTID-NAME"]),
                 extension_name_key(row["TPCI-STORE-NAME"])} - {None}
        if ext_id in SOLD_EXTENSIONS or names & sold_names or row_campaign(row) in sold_campaigns:
            verdicts[ext_id] = LeftOut(SOLD_RULE)
        verdict = verdicts[ext_id]
        if isinstance(verdict, LeftOut):
            if str(verdict) in (SOLD_RULE, "current version analysed clean"):
                withdrawn[ext_id] = str(verdict)
            yield Candidate("chrome-mal-ids", "", "left-out", ext_id, value=str(verdict))
            continue
        family, browsers = verdict
        yield Candidate("chrome-mal-ids", family, "extension", ext_id, browsers=browsers,
                        evidence=row_evidence(row))


def judge_extension_evidence(candidates, withdrawn):
    """Leaves out (through `withdrawn`) every extension ID that no source backs with a
    write-up and that fewer than two independent lists name: a store's removal, an
    automated score or one list alone is not evidence of what the extension does. Returns
    the number of IDs per rule: kept on a write-up, kept on two lists, left out."""
    lists = collections.defaultdict(set)
    for c in candidates:
        if c.kind == "extension":
            lists[c.location].add(c.evidence)
    counts = collections.Counter({"kept: a named campaign or an analyst's write-up": 0,
                                  "kept: two independent lists": 0})
    for ext_id, evidence in lists.items():
        if ext_id in withdrawn:
            counts[f"left out: {withdrawn[ext_id]}"] += 1
        elif "write-up" in evidence:
            counts["kept: a named campaign or an analyst's write-up"] += 1
        elif len(evidence) >= 2:
            counts["kept: two independent lists"] += 1
        else:
            withdrawn[ext_id] = ONE_LIST_RULE
            counts[f"left out: {ONE_LIST_RULE}"] += 1
    left_out_rows = collections.Counter(
        c.value for c in candidates if c.source == "chrome-mal-ids" and c.kind == "left-out")
    for rule, count in left_out_rows.items():
        if rule not in (SOLD_RULE, "current version analysed clean"):
            counts[f"left out: {rule}"] += count
    return counts


def read_palant(datasets):
    """palant-list: IDs in sections headed by the article that reported them."""
    part = "Generic"
    for line in (datasets / "browser-extensions" / "palant-list.txt").read_text().splitlines():
        line = line.strip()
        if line.startswith("#"):
            part = next((c for p, c in PALANT_SECTIONS if re.search(p, line)), "Generic")
        elif line:
            yield Candidate("palant-list", f"Adware.BrowserExtension.{part}", "extension", line,
                            evidence="write-up")


def read_sentry(datasets):
    """sentry: a bare list of IDs."""
    text = (datasets / "browser-extensions" / "sentry-malicious-extensions.csv").read_text()
    for ext_id in text.replace("\n", ",").split(","):
        if ext_id.strip():
            yield Candidate("sentry", "Adware.BrowserExtension.Generic", "extension",
                            ext_id.strip(), evidence="sentry")


def family_of_folder(folder):
    if folder in NOT_FAMILIES or folder.startswith("quarterly_reports"):
        return None
    name = FAMILY_NAMES.get(folder)
    if name is None:
        name = camel_name(folder.replace("_", " "))
    return f"Trojan.{name}" if name else None


def read_eset_misp(datasets):
    """misp-locations.csv: typed attributes of the MISP events."""
    path = datasets / "ioc-locations" / "eset" / "misp-locations.csv"
    with path.open(encoding="utf-8", newline="") as handle:
        for row in csv.DictReader(handle):
            family = family_of_folder(row["folder"])
            kind, value = row["type"], row["value"].strip()
            if family is None:
                yield Candidate("eset", "", "left-out", value, value="not a family")
            elif kind == "filename":
                yield Candidate("eset", family, "file", value)
            elif kind == "regkey":
                yield Candidate("eset", family, "key", value)
            elif kind == "regkey|value":
                key, _, name = value.partition("|")
                yield Candidate("eset", family, "value", key.strip(), value=name.strip())
            elif kind == "windows-service-name":
                yield Candidate("eset", family, "service", value)
            elif kind == "windows-scheduled-task":
                yield Candidate("eset", family, "task", value)
            else:
                yield Candidate("eset", family, "left-out", value, value="not a location")


REGISTRY_TEXT_RE = re.compile(r"^(?:HKEY_[A-Z_]+|HKLM|HKCU|HKCR|HKU|HKCC)\\", re.I)
PATH_TEXT_RE = re.compile(r"^(?:%[A-Za-z0-9_()]+%|[A-Za-z]:\\|\\\\)")


def adoc_items(text):
    """The texts of a write-up that stand alone as one location, each with the heading it
    stands under: a backtick span, a whole list item or line, a table cell, a bracketed
    registry key. Commands are skipped, and so is what a command deletes."""
    heading = ""
    for line in text.splitlines():
        stripped = line.strip()
        if re.match(r"^=+\s", stripped):
            heading = stripped.lstrip("=").strip()
            continue
        if re.search(r"\breg(?:\.exe)?\s+delete\b|\bdel\s|\bsc\s+delete\b", stripped, re.I):
            continue
        if re.search(r"\b(?:reg(?:\.exe)?\s+add|sc\s+create|schtasks|cmd(?:\.exe)?\s+/c)\b",
                     stripped, re.I):
            continue
        pieces = re.findall(r"`([^`]+)`", stripped)
        body = re.sub(r"^(?:[-*.]+|\|)\s*", "", stripped)
        if not pieces:
            pieces = [cell.strip() for cell in body.split("|")] if "|" in body else [body]
        for piece in pieces:
            piece = piece.strip()
            if piece.startswith("[") and piece.endswith("]"):
                piece = piece[1:-1]
            piece = re.sub(r"^or\s+", "", piece)
            piece = re.sub(r"\s+\([^)]*\)$", "", piece).strip()
            if REGISTRY_TEXT_RE.match(piece) or PATH_TEXT_RE.match(piece):
                yield heading, piece


# Headings under which a write-up lists folders (the trace probe opens files only) and the
# saved copies of what a family replaced (removing one destroys the only clean copy).
FOLDER_HEADING_RE = re.compile(r"\b(?:director(?:y|ies)|folders?)\b", re.I)
BACKUP_HEADING_RE = re.compile(r"\bback(?:ed)?[ -]?up\b|\boriginal\b", re.I)


def read_eset_adoc(datasets):
    """The write-ups (*.adoc): locations written in lists, tables and code spans."""
    for path in sorted((datasets / "ioc-locations" / "eset").glob("*.adoc")):
        folder = re.sub(r"_(?:README|\d{4}-.*|lojax|part\d)\.adoc$|\.adoc$", "", path.name)
        family = family_of_folder(folder)
        for heading, item in adoc_items(path.read_text(encoding="utf-8", errors="replace")):
            if family is None:
                yield Candidate("eset", "", "left-out", item, value="not a family")
                continue
            yield adoc_candidate(family, heading, item)


def adoc_candidate(family, heading, item):
    """The candidate of one write-up item under its heading."""
    if REGISTRY_TEXT_RE.match(item):
        key, sep, data = item.partition(" = ")
        if sep:  # "KEY\Name = data": the value Name
            key, _, name = key.strip().rpartition("\\")
            return Candidate("eset", family, "value", key, value=name.strip())
        return Candidate("eset", family, "key", key.strip())
    if BACKUP_HEADING_RE.search(heading):
        return Candidate("eset", family, "backup", item)
    if FOLDER_HEADING_RE.search(heading):
        return Candidate("eset", family, "folder", item)
    return Candidate("eset", family, "file", item)


def read_fireeye(datasets):
    """OpenIOC files: FileItem/FullPath and RegistryItem/Path terms. Terms with condition
    "contains" are fragments."""
    folder = datasets / "ioc-locations" / "fireeye"
    for path in sorted(folder.glob("*.ioc")):
        prefix = path.name.split("_")[0]
        family = FAMILY_NAMES.get(prefix, prefix)
        root = ElementTree.parse(path).getroot()
        for item in root.iter():
            if not item.tag.endswith("IndicatorItem"):
                continue
            context = next((c for c in item if c.tag.endswith("Context")), None)
            content = next((c for c in item if c.tag.endswith("Content")), None)
            if context is None or content is None or not (content.text or "").strip():
                continue
            search, text = context.get("search"), content.text.strip()
            fragment = item.get("condition") != "is"
            if search not in ("FileItem/FullPath", "RegistryItem/Path"):
                continue
            if family is None:
                yield Candidate("fireeye", "", "left-out", text, value="not a family")
            elif search == "FileItem/FullPath":
                yield Candidate("fireeye", f"Trojan.{family}", "file", text, fragment=fragment)
            else:
                yield Candidate("fireeye", f"Trojan.{family}", "key", text, fragment=fragment)


# ---------------------------------------------------------------------------------------------
# Three more vendors' collections (Unit 42 MIT, MITRE ATT&CK licence, BlackBerry / Trellix
# Apache-2.0, WithSecure / Volexity BSD-2-Clause). Their candidates-extracted.csv is a
# heuristic list of every path-like string; the readers below give each a family and what the
# source says of it, and the rules decide as for every other source.

# Text that is a command line or prose around a path, not a location.
COMMAND_TEXT_RE = re.compile(r"\s[-/]\w|[&#;]|\s(?:with|as|the|and|drive|command|a)\b|\s{2,}",
                             re.I)
# Reports whose file names are chosen afresh on every infection (TA551's and Valak's
# C:\ProgramData\<random>.<ext>, BazarCall's C:\Users\Public\<number>.<ext>, WastedLocker's
# folders named after random dictionary words, Matanbuchus' random folders).
PER_INFECTION_REPORTS = re.compile(r"TA551|Valak|BazarCall|wastedlocker|matanbuchus|maze", re.I)
# Reports that list attacker tools, command lines and the system binaries used, not what a
# family leaves behind.
NOT_TRACE_REPORTS = re.compile(r"Operation_Wocao|zero-day-microsoft-exchange|"
                               r"Targeted Attack Campaigns", re.I)
# Unit 42's per-report IOC files: report name (pattern on the file) -> family.
UNIT42_REPORTS = [
    (r"MuddyWater", "MuddyWater"), (r"Zeppelin", "Zeppelin"), (r"REvil", "REvil"),
    (r"Darkside", "Darkside"), (r"Ryuk", "Ryuk"), (r"Netwalker", "Netwalker"),
    (r"SolarStorm|solarwinds", "SUNBURST"),
    (r"ArtraDownloader|AtraDownloader", "ArtraDownloader"),
    (r"bazarloader", "BazarLoader"), (r"cve-2023-23397", None), (r"fireeye-redteam", None),
]
# vendors-small reports: pattern on the file -> family.
VENDOR_REPORTS = [
    (r"RomCom", "RomCom"), (r"ARCrypter", "ARCrypter"), (r"NewsPenguin", "NewsPenguin"),
    (r"TA575-Dridex", "Dridex"), (r"DUCKTAIL", "Ducktail"), (r"Kapeka", "Kapeka"),
    (r"FIN7", "FIN7"), (r"Patchwork", "Patchwork"),
]
# ATT&CK procedure texts: the verb nearest before a location says what the software does
# with it. Only a location it creates is its trace.
CREATES_RE = re.compile(
    r"\b(?:drop|drops|dropped|dropping|create|creates|created|creating|install|installs|"
    r"installed|installing|write|writes|wrote|written|writing|add|adds|added|adding|copy|"
    r"copies|copied|copying|save|saves|saved|saving|store|stores|stored|storing|place|places|"
    r"placed|register|registers|registered|set|sets|move|moves|moved|deploy|deploys|"
    r"deployed|extract|extracts|extracted|download|downloads|downloaded|named|as)\b", re.I)
OTHER_VERB_RE = re.compile(
    r"\b(?:read|reads|query|queries|queried|check|checks|checked|enumerate|enumerates|"
    r"collect|collects|collected|steal|steals|stole|delete|deletes|deleted|remove|removes|"
    r"removed|modify|modifies|modified|search|searches|look|looks|access|accesses|accessed|"
    r"use|uses|used|abuse|abuses|abused|execute|executes|executed|run|runs|launch|launches|"
    r"disable|disables|disabled|clear|clears|masquerade|masquerades|hijack|hijacks|target|"
    r"targets|targeted|harvest|harvests|exfiltrate|exfiltrates|decrypt|decrypts|load|loads|"
    r"loaded|inject|injects|injected|from)\b", re.I)


def report_family(text, table):
    """The family a report file names (by `table`), None for a report over no one family."""
    for pattern, family in table:
        if re.search(pattern, text, re.I):
            return family
    return None


def candidate_kind(kind, location):
    """(kind, location, value) of a heuristic list's row. A registry path whose last part may
    be a value or a key is "regpath"; "KEY\\Name = data" is the value Name."""
    if kind == "file":
        return "file", location, ""
    key, sep, _ = location.partition(" = ")
    if sep:
        key, _, name = key.strip().rpartition("\\")
        return "value", key, name.strip()
    return "regpath", location, ""


def heuristic_rows(folder):
    with (folder / "candidates-extracted.csv").open(encoding="utf-8", newline="") as handle:
        yield from csv.DictReader(handle)


def extracted_candidates(source, row, family):
    candidate = extracted_candidate(source, row, family)
    if candidate.kind == "file" and "." not in candidate.location.rsplit("\\", 1)[-1]:
        # The heuristic list drops a folder's closing backslash: a name without an extension
        # may be either, and the trace probe opens files only.
        return Candidate(source, "", "left-out", candidate.location,
                         value="a folder (the trace probe opens files only)")
    return candidate


def extracted_candidate(source, row, family):
    """A candidate of a heuristic list's row under `family`, or a left-out one."""
    location, context = row["location"].strip(), row["context_family_or_report"]
    if family is None:
        return Candidate(source, "", "left-out", location, value="not a family")
    if PER_INFECTION_REPORTS.search(context) or PER_INFECTION_REPORTS.search(row["source_file"]):
        return Candidate(source, "", "left-out", location, value="a per-infection random name")
    if NOT_TRACE_REPORTS.search(context):
        return Candidate(source, "", "left-out", location,
                         value="attacker tools and system binaries, not a family's traces")
    if COMMAND_TEXT_RE.search(location.partition(" = ")[0]):
        return Candidate(source, "", "left-out", location, value="a command line, not a location")
    location = re.sub(r"(?i)^c:\\users\\<[^>\\]+>\\", r"C:\\Users\\user\\", location)
    location = re.sub(r"(?i)^%systemdrive%\\", r"C:\\", location)
    kind, location, value = candidate_kind(row["kind"], location)
    return Candidate(source, f"Trojan.{family}", kind, location, value=value)


def read_unit42(datasets):
    """Unit 42: the family is the playbook's first named entity (its actor or malware), or the
    report a per-report IOC file names."""
    for row in heuristic_rows(datasets / "ioc-locations" / "unit42"):
        context = row["context_family_or_report"]
        bracket = re.search(r"\[([^\];|]+)", context)
        if bracket and context.split()[0].endswith(".json"):
            family = camel_name(bracket.group(1).strip("[] "))
        else:
            family = report_family(context, UNIT42_REPORTS)
        yield extracted_candidates("unit42", row, family)


def read_vendors_small(datasets):
    """BlackBerry, WithSecure and Volexity reports by their file names; Trellix's table of
    command lines by actor, of which only what a command writes is taken (curl's -o, a copy's
    destination, the program an autostart value or a task starts)."""
    folder = datasets / "ioc-locations" / "vendors-small"
    for row in heuristic_rows(folder):
        if row["source_file"].startswith("trellix-arc/"):
            continue
        yield extracted_candidates("vendors-small", row,
                                   report_family(row["context_family_or_report"],
                                                 VENDOR_REPORTS))
    with (folder / "trellix-arc" / "Iranian_Cyber_Capability_Iranian_TA_CLI.csv").open(
            encoding="utf-8", newline="") as handle:
        for row in csv.DictReader(handle):
            family = camel_name(row["Threat Actor"])
            for path in written_paths(row["CLI"]):
                yield Candidate("vendors-small", f"Trojan.{family}", "file", path)


WRITTEN_PATH_RE = re.compile(r"(?:\s-o\s+|\bcopy\s+\S+\s+|\bmove\s+\S+\s+|/tr\s+['\"]?"
                             r"|/d\s+['\"][^'\"]*?\s)((?:%[A-Za-z]+%|[A-Za-z]:)\\[^\s'\"&|<>]+)",
                             re.I)


def written_paths(command):
    """The files a command line writes or makes start: curl's -o, a copy's or a move's
    destination, the program of a task (/tr) or of a registry value (/d). None from a command
    with junk characters that a variable substitution (%c:9=%) removes at run time."""
    if re.search(r"%\w+:[^%=]*=%", command):
        return []
    return [m.group(1).rstrip(".,;:'\"”")
            for m in WRITTEN_PATH_RE.finditer(command.replace("\\\\", "\\"))]


def creates_location(description, location):
    """Whether the verb nearest before `location` in its sentence of `description` is one of
    creating it; None when the text does not hold the location."""
    position = description.lower().find(location.lower()[:60])
    if position < 0:
        return None
    sentence = re.split(r"(?<=[.!?])\s", description[:position])[-1]
    verbs = list(re.finditer(CREATES_RE.pattern + "|" + OTHER_VERB_RE.pattern, sentence, re.I))
    return bool(verbs) and bool(CREATES_RE.fullmatch(verbs[-1].group(0)))


def read_mitre_attack(datasets):
    """ATT&CK procedure texts: a location is a candidate only where the verb nearest before it
    in its sentence says the software creates it (drops, installs, writes, adds ...); what it
    reads, queries, steals or deletes is not its trace. Tools (dual-use programs) give none."""
    folder = datasets / "ioc-locations" / "mitre-attack"
    texts = collections.defaultdict(list)
    with (folder / "software-and-group-objects-with-windows-locations.jsonl").open(
            encoding="utf-8") as handle:
        for line in handle:
            entry = json.loads(line)
            description = entry["object"].get("description", "").replace("\\\\", "\\")
            texts[entry["source_name"]].append((entry["source_type"], description))
    for row in heuristic_rows(folder):
        location = row["location"].strip()
        names = [n.strip() for n in row["context_family_or_report"].split("|")]
        verdict = "not a family"
        for name in names:
            for source_type, description in texts.get(name, []):
                if source_type == "tool":
                    verdict = verdict if verdict != "not a family" else "a dual-use tool"
                    continue
                created = creates_location(description, location)
                if created is None:
                    continue
                if created:
                    verdict = name
                    break
                verdict = "a location the software only reads or uses"
            if verdict not in ("not a family", "a dual-use tool",
                               "a location the software only reads or uses"):
                break
        if verdict in ("not a family", "a dual-use tool",
                       "a location the software only reads or uses"):
            yield Candidate("mitre-attack", "", "left-out", location, value=verdict)
            continue
        yield extracted_candidates("mitre-attack", row, camel_name(verdict))


# ---------------------------------------------------------------------------------------------
# Rules: one set per kind of location. Each returns the records' location fields or raises
# LeftOut naming the rule.

def clean_text(text):
    text = text.strip().strip("`'\"“”").strip()
    text = re.sub(r"\\{2,}", r"\\", text)
    return text.rstrip(".,;:")


def check_representable(text):
    try:
        text.encode("cp1252")
    except UnicodeEncodeError:
        raise LeftOut("not representable in Windows-1252") from None
    if "|" in text or any(ord(c) < 0x20 for c in text):
        raise LeftOut("field separator or control character")


def replace_prefix(path, prefix, token):
    """path with the folder `prefix` (lower case, "*" one path component) replaced by the
    token form, or None."""
    pattern = re.escape(prefix).replace(r"\*", r"[^\\]+")
    match = re.match(pattern + r"(?=\\|$)", path, re.I)
    if not match:
        return None
    return token + "+" + path[match.end():]


def to_token_path(raw, fragment=False):
    """The token form of a file location: token+\\relative path."""
    path = clean_text(raw)
    check_representable(path)
    if path.startswith("/") or path.startswith("~") or "/" in path:
        raise LeftOut("not a Windows path")
    if "\\" not in path and "%" not in path:
        raise LeftOut("bare file name" if "/" not in path else "not a Windows path")
    if PLACEHOLDER_RE.search(path) or path.endswith("\\"):
        raise LeftOut("not concrete (placeholder, wildcard or folder)")
    if BUILD_PATH_RE.search(path):
        raise LeftOut("build path")
    form = None
    variable = re.match(r"^%([A-Za-z0-9_()]+)%\\?", path)
    if variable:
        token = FOLDER_VARIABLES.get(variable.group(1).lower())
        if token is None:
            raise LeftOut("no location token for the folder")
        form = token + ("" if "+" in token else "+") + "\\" + path[variable.end():]
    elif re.match(r"^[A-Za-z]:\\", path):
        if not path.lower().startswith("c:\\"):
            raise LeftOut("build path or another drive")
        for prefix, token in LITERAL_FOLDERS:
            form = replace_prefix(path, prefix, token)
            if form:
                break
        if form is None:
            raise LeftOut("no location token for the folder")
    elif fragment:
        for prefix, token in FRAGMENT_FOLDERS:
            form = replace_prefix(path.lstrip("\\") if not prefix.startswith("\\") else path,
                                  prefix.lstrip("\\") if not prefix.startswith("\\") else prefix,
                                  token)
            if form:
                break
        if form is None:
            raise LeftOut("fragment, not a full location")
    else:
        raise LeftOut("no location token for the folder")
    token, _, rest = form.partition("+")
    for prefix, sub_token in TOKEN_SUBFOLDERS.get(token, []):
        if rest.lower() == prefix or rest.lower().startswith(prefix + "\\"):
            token, rest = sub_token, rest[len(prefix):]
            break
    rest = re.sub(r"\\{2,}", r"\\", rest)
    if not rest.startswith("\\") or rest == "\\" or ".." in rest.split("\\"):
        raise LeftOut("not concrete (placeholder, wildcard or folder)")
    if "%" in rest:
        raise LeftOut("no location token for the folder")
    if token in UNRESOLVED_TOKENS:
        raise LeftOut("a folder the scanner's location tokens do not name")
    folders = [p.lower() for p in rest.split("\\")[1:-1]]
    name = rest.rsplit("\\", 1)[1].lower()
    folder = "\\".join(folders)
    if token == "systemroot" and (folder in SYSTEM_FOLDERS
                                  or (folders and folders[0] in SYSTEM_FOLDERS)):
        if name in WINDOWS_FILE_NAMES:
            raise LeftOut("imitates a file of Windows in a system folder")
    if any(is_vendor_name(f) for f in folders) or name in MAINSTREAM_VENDORS:
        raise LeftOut("inside a folder of Windows or mainstream software")
    if name in GENERIC_FILE_NAMES:
        raise LeftOut("generic file name")
    if any(pattern.match(part) for part in folders + [name] for pattern in TEMPORARY_NAMES):
        raise LeftOut("a temporary-file name that legitimate software makes")
    shared = (token, folder) in SHARED_FOLDERS or (not folders and token in SHARED_TOKENS)
    if shared or token == "systemroot" and (folder in SYSTEM_FOLDERS or
                                            (folders and folders[0] in SYSTEM_FOLDERS)):
        if name in LIBRARY_NAMES or any(p.match(name) for p in LIBRARY_PATTERNS):
            raise LeftOut("the name of a library or program that legitimate setups install")
    if shared:
        if is_generic_name(name):
            raise LeftOut("a generic name in a shared folder")
        if token == "temp" or folder == "temp":
            if name in WINDOWS_FILE_NAMES:
                raise LeftOut("a generic name in a shared folder")
        if RANDOM_NAME_RE.search(name) or VOWELLESS_RANDOM_RE.match(rest.rsplit("\\", 1)[1]):
            raise LeftOut("a per-infection random name")
    return f"{token}+{rest}"


def is_generic_name(name):
    """Whether a file name is a common word (cache.txt, creds.db, syslog, ~log, result2.dat)
    that any program may give a file in a shared folder."""
    stem = name.split(".", 1)[0].lstrip("~_").rstrip("0123456789_-")
    return stem in GENERIC_STEMS


def is_vendor_name(name):
    """Whether a folder name is, or begins with, the name of Windows or mainstream software
    (a fake "DellTPad" beside the real touchpad software is left out too)."""
    name = name.lower()
    return name in MAINSTREAM_VENDORS or any(
        len(vendor) > 3 and name.startswith(vendor) for vendor in MAINSTREAM_VENDORS)


def split_registry(raw):
    """(root, subkey with one leading backslash) of a registry path."""
    path = clean_text(raw).rstrip("\\")
    check_representable(path)
    root_text, sep, subkey = path.partition("\\")
    root = REGISTRY_ROOTS.get(root_text.lower())
    if root is None or not sep:
        raise LeftOut("no registry root")
    if PLACEHOLDER_RE.search(subkey) or "%" in subkey or "(" in root_text:
        raise LeftOut("not concrete (placeholder, wildcard or folder)")
    parts = [p for p in subkey.split("\\") if p]
    if "/" in subkey or any(p != p.strip() for p in parts):
        raise LeftOut("malformed registry path")
    # The 32-bit view's own key: the scanner finds it through the view rules.
    parts = [p for i, p in enumerate(parts) if not (p.lower() == "wow6432node" and i > 0)]
    if len(parts) >= 2 and re.fullmatch(r"controlset\d{3}", parts[1], re.I):
        parts[1] = "CurrentControlSet"
    if root == "HKEY_USERS" and parts and parts[0].lower() != ".default":
        raise LeftOut("a particular user's hive")
    for i, part in enumerate(parts):
        if part.startswith("{") or part.endswith("}"):
            if not GUID_RE.match(part):
                raise LeftOut("not concrete (placeholder, wildcard or folder)")
            parts[i] = part.upper()
    if not parts:
        raise LeftOut("no registry root")
    return root, "\\" + "\\".join(parts)


def software_vendor(root, subkey):
    """The vendor key name under SOFTWARE (lower case), or None."""
    parts = subkey.lower().split("\\")[1:]
    if root in ("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER") and len(parts) >= 2 \
            and parts[0] == "software":
        return parts[1]
    return None


def under(subkey, prefixes):
    lower = subkey.lower().lstrip("\\")
    return any(lower == p or lower.startswith(p + "\\") for p in prefixes)


def key_location(raw, fragment=False):
    """(root, subkey) of a registry key trace."""
    if fragment:
        raise LeftOut("fragment, not a full location")
    root, subkey = split_registry(raw)
    parts = subkey.split("\\")[1:]
    lower = [p.lower() for p in parts]
    if "\\".join(lower[:-1]) in RUN_KEYS:  # "...\Run\Name": the value Name
        return ("value",) + value_location("\\".join([root] + parts[:-1]), parts[-1])
    if lower[:3] == ["system", "currentcontrolset", "services"] and len(parts) >= 4:
        if lower[3] in WINDOWS_SERVICES:
            raise LeftOut("a service of Windows")
        return ("key", root, subkey)
    if root == "HKEY_CURRENT_USER" and lower[:3] == ["software", "classes", "clsid"] \
            and len(parts) >= 4:
        return ("key", root, subkey)  # a per-user class override: removing it restores Windows'
    if root == "HKEY_CURRENT_USER" and lower[:2] == ["software", "classes"] and len(parts) == 4 \
            and lower[3] == "curver":
        return ("key", root, subkey)  # a per-user redirect of a class to another: the same
    vendor = software_vendor(root, subkey)
    if vendor is not None:
        if vendor in MAINSTREAM_VENDORS:
            raise LeftOut("a key of Windows or mainstream software")
        check_vendor(vendor)
        if len(parts) == 2 and (len(vendor) <= 3 or vendor in GENERIC_STEMS
                                or vendor in GENERIC_VENDOR_KEYS):
            raise LeftOut("a vendor key with a generic name")
        return ("key", root, subkey)
    raise LeftOut("a key outside the known malware-owned places")


def regpath_location(raw):
    """A registry path that a source does not say is a key or a value: an autostart value, a
    service's own key, or the key of a vendor that is not mainstream, which holds whatever the
    last part is; anything else could be either and is left out."""
    root, subkey = split_registry(raw)
    parts = subkey.split("\\")[1:]
    lower = [p.lower() for p in parts]
    if "\\".join(lower[:-1]) in RUN_KEYS:
        return key_location(raw)
    if lower[:3] == ["system", "currentcontrolset", "services"] and len(parts) >= 4:
        return key_location("\\".join([root] + parts[:4]))
    vendor = software_vendor(root, subkey)
    if vendor is not None and len(parts) >= 2:
        return key_location("\\".join([root] + parts[:2]))
    raise LeftOut("a registry path that may be a key or a value")


def check_vendor(vendor):
    """Leaves out the keys of a misspelt mainstream vendor ("Microsof"): a report's typo, or a
    key that matches nothing."""
    if vendor not in MAINSTREAM_VENDORS and any(len(vendor) > 3 and v.startswith(vendor)
                                                for v in MAINSTREAM_VENDORS):
        raise LeftOut("a misspelt key of Windows or mainstream software (the source's typo)")


def value_location(raw_key, value):
    root, subkey = split_registry(raw_key)
    vendor = software_vendor(root, subkey)
    if vendor is not None:
        check_vendor(vendor)
    value = clean_text(value)
    check_representable(value)
    if not value or value.lower() in ("(default)", "@"):
        raise LeftOut("default value")
    if PLACEHOLDER_RE.search(value) or "%" in value:
        raise LeftOut("not concrete (placeholder, wildcard or folder)")
    if under(subkey, WINDOWS_SETTING_KEYS) or (
            root in ("HKEY_CURRENT_USER", "HKEY_USERS") and under(subkey, ["control panel"])):
        raise LeftOut("a value of a Windows setting")
    if under(subkey, RUN_KEYS) and value.lower() in MAINSTREAM_RUN_VALUES:
        raise LeftOut("an autostart value of Windows or mainstream software")
    if under(subkey, RUN_KEYS) and value.lower().rstrip("0123456789") in GENERIC_STEMS:
        raise LeftOut("a generic autostart value name")
    return root, subkey, value


def service_location(name):
    name = clean_text(name)
    check_representable(name)
    if not name or "\\" in name or PLACEHOLDER_RE.search(name):
        raise LeftOut("not concrete (placeholder, wildcard or folder)")
    if name.lower() in WINDOWS_SERVICES:
        raise LeftOut("a service of Windows")
    return "HKEY_LOCAL_MACHINE", "\\SYSTEM\\CurrentControlSet\\Services\\" + name


def task_location(name):
    name = clean_text(name).strip("\\")
    check_representable(name)
    if not name or PLACEHOLDER_RE.search(name):
        raise LeftOut("not concrete (placeholder, wildcard or folder)")
    lower = name.lower()
    if any(lower == v or lower.startswith(v + " ") or lower.startswith(v + "\\")
           or (len(v) > 4 and lower.startswith(v)) for v in MAINSTREAM_VENDORS):
        raise LeftOut("a task of Windows or mainstream software")
    return ("HKEY_LOCAL_MACHINE",
            "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Schedule\\TaskCache\\Tree\\"
            + name)


def records_of(candidate, withdrawn):
    """(kind label, [record without the name field]) of a candidate, or LeftOut."""
    c = candidate
    if c.kind == "left-out":
        raise LeftOut(c.value)
    if c.kind == "program":
        raise LeftOut("toolbar program not in KEEP")
    if c.kind == "class":
        key = c.location.strip()
        if not GUID_RE.match(key):
            raise LeftOut("not a braced GUID (uninstall key name or unbraced)")
        guid = key.upper()
        if guid in EXCLUDED_GUIDS:
            raise LeftOut(EXCLUDED_GUIDS[guid])
        if PRODUCT_CODE_RE.search(guid):
            raise LeftOut("installer product code")
        return "toolbar class", [
            f"HKEY_CLASSES_ROOT|\\CLSID\\{guid}|",
            f"HKEY_LOCAL_MACHINE|{BHO_KEY}\\{guid}|",
            f"HKEY_LOCAL_MACHINE|{TOOLBAR_KEY}|{guid}",
        ]
    if c.kind == "extension":
        ext_id = c.location
        if not EXTENSION_ID_RE.match(ext_id):
            raise LeftOut("not an extension ID")
        if ext_id in BROWSER_OWN_EXTENSIONS:
            raise LeftOut("the browser's own extension")
        if ext_id in withdrawn:
            raise LeftOut(withdrawn[ext_id])
        keys = (CHROME_EXTENSION_KEYS if "chrome" in c.browsers else []) + \
            (EDGE_EXTENSION_KEYS if "edge" in c.browsers else [])
        return "extension key", [f"{root}|{key}\\{ext_id}|" for root, key in keys]
    if c.kind == "folder" or clean_text(c.location).lower() in KNOWN_FOLDERS:
        raise LeftOut("a folder (the trace probe opens files only)")
    if c.kind == "backup" or clean_text(c.location).lower() in BACKUP_LOCATIONS:
        raise LeftOut("a saved copy of what the family replaced (the only clean copy)")
    if c.kind == "file":
        return "file", [to_token_path(c.location, c.fragment)]
    if c.kind == "key":
        kind, root, subkey, *value = key_location(c.location, c.fragment)
        return ("registry value" if kind == "value" else "registry key"), [
            f"{root}|{subkey}|{value[0] if value else ''}"]
    if c.kind == "regpath":
        kind, root, subkey, *value = regpath_location(c.location)
        return ("registry value" if kind == "value" else "registry key"), [
            f"{root}|{subkey}|{value[0] if value else ''}"]
    if c.kind == "value":
        if clean_text(c.value).lower() in SUBKEY_NAMES:
            # A subkey given as a value: a value trace of it could never match.
            kind, root, subkey, *value = key_location(c.location + "\\" + clean_text(c.value))
            return ("registry value" if kind == "value" else "registry key"), [
                f"{root}|{subkey}|{value[0] if value else ''}"]
        root, subkey, value = value_location(c.location, c.value)
        return "registry value", [f"{root}|{subkey}|{value}"]
    if c.kind == "service":
        root, subkey = service_location(c.location)
        return "service key", [f"{root}|{subkey}|"]
    if c.kind == "task":
        root, subkey = task_location(c.location)
        return "task key", [f"{root}|{subkey}|"]
    raise LeftOut("not a location")


def full_record(family, location):
    kind = "6" if "|" not in location else "7"
    return f"{kind}|{family}|{location}"


def record_problem(line):
    """Why `line` is not a valid record, or None."""
    if len(line) > MAX_RECORD:
        return "longer than 259 characters"
    try:
        line.encode("cp1252")
    except UnicodeEncodeError:
        return "not representable in Windows-1252"
    if any(ord(c) < 0x20 for c in line):
        return "control character"
    fields = line.split("|")
    if fields[0] == "6":
        if len(fields) != 3 or not fields[1].strip():
            return "file trace needs 6|name|path"
        token, sep, rest = fields[2].partition("+\\")
        if not sep or token not in TOKENS or not rest or rest.endswith("\\"):
            return "path is not token+\\relative path"
        if "\\\\" in rest or ".." in rest.split("\\"):
            return "malformed relative path"
    elif fields[0] == "7":
        if len(fields) != 5 or not fields[1].strip():
            return "registry trace needs 7|name|root|subkey|value"
        if fields[2] not in ROOTS:
            return "unknown root"
        if not fields[3].startswith("\\") or fields[3].endswith("\\") or "\\\\" in fields[3]:
            return "subkey must start with one backslash and not end with one"
        for braced in re.findall(r"\{[^}]*\}", fields[3] + fields[4]):
            if not GUID_RE.match(braced) or braced != braced.upper():
                return "GUID not in upper-case braced form"
    else:
        return "unknown record type"
    return None


def validate(lines):
    seen = set()
    for number, line in enumerate(lines, 1):
        if not line or line.startswith("#"):
            continue
        problem = record_problem(line)
        if problem is None and line in seen:
            problem = "duplicate record"
        if problem:
            sys.exit(f"line {number}: {problem}: {line}")
        seen.add(line)


# The sources in order of precedence: a location that two sources give is shipped under the
# first one's family.
SOURCES = ["toolbar-guids", "chrome-mal-ids", "palant-list", "sentry", "eset", "fireeye",
           "unit42", "mitre-attack", "vendors-small"]


def read_all(datasets, withdrawn):
    yield from read_toolbars(datasets)
    yield from read_chrome_mal_ids(datasets, withdrawn)
    yield from read_palant(datasets)
    yield from read_sentry(datasets)
    yield from read_eset_misp(datasets)
    yield from read_eset_adoc(datasets)
    yield from read_fireeye(datasets)
    yield from read_unit42(datasets)
    yield from read_mitre_attack(datasets)
    yield from read_vendors_small(datasets)


@dataclass
class Curation:
    records: dict  # family -> [record]
    shipped: collections.Counter  # (source, kind) -> records
    left_out: collections.Counter  # rule -> candidates


def curate(candidates, withdrawn=None):
    """Applies the rules to candidates (in source order) and returns the Curation."""
    order = {source: i for i, source in enumerate(SOURCES)}
    # Classes in identifier order, everything else in the order of its source.
    candidates = sorted(candidates, key=lambda c: (order.get(c.source, len(order)),
                                                   c.location.upper() if c.kind == "class" else ""))
    records = collections.defaultdict(list)
    shipped = collections.Counter()
    left_out = collections.Counter()
    seen = {}  # location, case-folded -> family
    for candidate in candidates:
        try:
            kind, locations = records_of(candidate, withdrawn or {})
        except LeftOut as reason:
            left_out[str(reason)] += 1
            continue
        for location in locations:
            record = full_record(candidate.family, location)
            problem = record_problem(record)
            if problem:
                left_out[f"record {problem}"] += 1
                continue
            folded = location.casefold()
            if folded in seen:
                left_out["same location already shipped"] += 1
                continue
            seen[folded] = candidate.family
            records[candidate.family].append(record)
            shipped[(candidate.source, kind)] += 1
    return Curation(records, shipped, left_out)


HAND_ADDED_SOURCE = "toolbar-guids"


def newest_data_date(datasets):
    """The latest day any row of the extension list names (added, verified, enriched): a
    curation cannot be older than its data."""
    path = datasets / "browser-extensions" / "chrome-mal-ids-meta.csv"
    return max(re.findall(r"\b20\d\d-[01]\d-[0-3]\d\b", path.read_text(encoding="utf-8")))


def check_curation_date(date, datasets):
    match = CURATION_DATE_RE.match(date)
    if not match:
        sys.exit(f"curation date {date!r} is not YYYY-MM-DD HH:MM:SS")
    import datetime
    try:
        datetime.datetime(*map(int, match.groups()))
    except ValueError:
        sys.exit(f"curation date {date!r} is not a date")
    if date[:10] < newest_data_date(datasets):
        sys.exit(f"curation date {date} is older than the data ({newest_data_date(datasets)})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--datasets", type=Path, default=DEFAULT_DATASETS)
    parser.add_argument("--output", type=Path, default=DEFAULT_OUTPUT)
    parser.add_argument("--date", default=CURATION_DATE,
                        help="the curation date, YYYY-MM-DD HH:MM:SS (default %(default)s)")
    args = parser.parse_args()
    check_curation_date(args.date, args.datasets)

    withdrawn = {}
    candidates = list(read_all(args.datasets, withdrawn))
    extension_ids = judge_extension_evidence(candidates, withdrawn)
    result = curate(candidates, withdrawn)
    for family, record in HAND_ADDED:
        if family not in result.records or record.split("|")[1] != family:
            sys.exit(f"hand-added record for an unknown family: {record}")
        result.records[family].append(record)
        result.shipped[(HAND_ADDED_SOURCE, "file (hand-added)")] += 1

    lines = list(HEADER) + [CURATED_PREFIX + args.date]
    for family in sorted(result.records, key=lambda f: (f.casefold(), f)):
        lines.append("")
        lines.extend(result.records[family])
    validate(lines)

    args.output.parent.mkdir(parents=True, exist_ok=True)
    with args.output.open("w", encoding="utf-8", newline="\n") as handle:
        handle.write("\n".join(lines) + "\n")

    total = sum(result.shipped.values())
    print(f"records: {total} in {len(result.records)} families -> {args.output}",
          file=sys.stderr)
    for (source, kind), count in sorted(result.shipped.items()):
        print(f"  shipped  {source:15} {kind:20} {count:6}", file=sys.stderr)
    for rule, count in result.left_out.most_common():
        print(f"  left out {count:6}  {rule}", file=sys.stderr)
    print("extension IDs:", file=sys.stderr)
    for rule, count in sorted(extension_ids.items()):
        print(f"  {count:6}  {rule}", file=sys.stderr)


if __name__ == "__main__":
    main()
