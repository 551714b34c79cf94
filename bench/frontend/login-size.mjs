#!/usr/bin/env node
// Gzip (-9) sizes of the JavaScript and CSS a route loads before its first
// drawing: everything its page file names (scripts, preloaded modules, style
// sheets), the modules those import statically, as the router loads them
// before the first paint, and the texts the page waits for (the base and
// shared groups, and the families of the route's own screen, such as the
// console's on "/admin", in the larger language). Then each chunk fetched later: the
// screens and pieces loaded when opened (what each adds to "/app"), and the
// texts of each family and language.
//
//   node bench/frontend/login-size.mjs [build folder] [route]
//       one route (default "login")
//   node bench/frontend/login-size.mjs [build folder] --all [--before <build folder>]
//       every route against its budget, and each chunk fetched later; with
//       --before, the same figures of another build (for example main's) beside
//
// Which source a chunk comes from is read from the build's manifest, which
// stays in the front-end folder that built it (.svelte-kit/output/client/.vite/):
// found beside the build or in frontend/, or given with --manifest and
// --before-manifest. Without a matching manifest only the routes are printed.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const KIB = 1024;
// Each route with the text families its page waits for before it draws,
// beside those of every page.
const ROUTES = [
	{ route: 'login', budget: 75, texts: [] },
	{ route: 'app', budget: 250, texts: ['app'] },
	{ route: 'admin', budget: 250, texts: ['console', 'app'] },
	{ route: 'call', budget: 150, texts: ['calls'] },
	{ route: 'index', budget: null, texts: [] }
];
// The text groups every page waits for before it draws.
const START_TEXTS = ['base', 'ui'];

function parseArgs(argv) {
	const args = { positional: [], all: false };
	for (let i = 0; i < argv.length; i++) {
		const arg = argv[i];
		if (arg === '--all') args.all = true;
		else if (arg === '--before') args.before = argv[++i];
		else if (arg === '--manifest') args.manifest = argv[++i];
		else if (arg === '--before-manifest') args.beforeManifest = argv[++i];
		else args.positional.push(arg);
	}
	return args;
}

const gzipCache = new Map();
function sizeOf(file) {
	let size = gzipCache.get(file);
	if (!size) {
		const bytes = readFileSync(file);
		size = { gz: gzipSync(bytes, { level: 9 }).length, raw: bytes.length };
		gzipCache.set(file, size);
	}
	return size;
}

/** The files and their static imports, transitively. */
function closure(build, starts) {
	const files = new Set();
	const queue = [...starts];
	while (queue.length) {
		const file = queue.pop();
		if (files.has(file) || !existsSync(file)) continue;
		files.add(file);
		if (!file.endsWith('.js')) continue;
		const text = readFileSync(file, 'utf8');
		// Static imports only: dynamic ones load later.
		for (const m of text.matchAll(
			/(?:^|[;\n}])\s*import\s*(?:[^"'();]*?from\s*)?["']([^"']+\.js)["']/g
		)) {
			queue.push(resolve(dirname(file), m[1]));
		}
	}
	return files;
}

function routeFiles(build, route) {
	const page = join(build, `${route}.html`);
	if (!existsSync(page)) return null;
	const html = readFileSync(page, 'utf8');
	const refs = [...html.matchAll(/(?:href|src)="([^"]+\.(?:js|css))"/g)].map((m) => m[1]);
	// The start block imports its entry modules by relative path.
	for (const m of html.matchAll(/import\("([^"]+\.js)"\)/g)) refs.push(m[1]);
	return closure(
		build,
		refs.map((r) => resolve(build, r.replace(/^\.?\//, '')))
	);
}

function total(files) {
	const sum = { js: 0, css: 0, jsRaw: 0, cssRaw: 0, count: files.size };
	for (const file of files) {
		const { gz, raw } = sizeOf(file);
		if (file.endsWith('.css')) {
			sum.css += gz;
			sum.cssRaw += raw;
		} else {
			sum.js += gz;
			sum.jsRaw += raw;
		}
	}
	return sum;
}

/** The build's manifest, when one matches it (every file it names is in the build). */
function findManifest(build, given) {
	const candidates = given
		? [given]
		: [
				join(build, '../.svelte-kit/output/client/.vite/manifest.json'),
				join(root, 'frontend/.svelte-kit/output/client/.vite/manifest.json')
			];
	for (const path of candidates) {
		if (!existsSync(path)) continue;
		const manifest = JSON.parse(readFileSync(path, 'utf8'));
		const entries = Object.values(manifest);
		if (entries.length && entries.every((e) => existsSync(join(build, e.file)))) return manifest;
	}
	return null;
}

/** The files of a manifest entry and its static imports (style sheets included). */
function entryFiles(build, manifest, key) {
	const files = new Set();
	const queue = [key];
	const seen = new Set();
	while (queue.length) {
		const k = queue.pop();
		if (seen.has(k) || !manifest[k]) continue;
		seen.add(k);
		const entry = manifest[k];
		files.add(join(build, entry.file));
		for (const css of entry.css ?? []) files.add(join(build, css));
		queue.push(...(entry.imports ?? []));
	}
	return files;
}

/** Chunks of the texts: per language, family -> manifest key. */
function textChunks(manifest) {
	const out = { it: {}, en: {} };
	for (const [key, entry] of Object.entries(manifest ?? {})) {
		if (!entry.isDynamicEntry) continue;
		const base = /src\/lib\/texts\/(it|en)\.ts\?texts-base$/.exec(key);
		const family = /src\/lib\/texts\/families\/([\w-]+)\.(it|en)\.ts$/.exec(key);
		if (base) out[base[1]].base = key;
		else if (family) out[family[2]][family[1]] = key;
	}
	return out;
}

function startTexts(build, manifest, families) {
	const chunks = textChunks(manifest);
	let best = new Set();
	let bestSize = -1;
	for (const locale of ['it', 'en']) {
		const files = new Set();
		for (const family of [...START_TEXTS, ...families]) {
			const key = chunks[locale][family];
			if (key) for (const f of entryFiles(build, manifest, key)) files.add(f);
		}
		const size = total(files);
		if (size.js + size.css > bestSize) {
			best = files;
			bestSize = size.js + size.css;
		}
	}
	return best;
}

function measure(build, manifestPath) {
	const manifest = findManifest(build, manifestPath);
	const routes = {};
	for (const { route, texts: families } of ROUTES) {
		const files = routeFiles(build, route);
		if (!files) continue;
		if (manifest) for (const f of startTexts(build, manifest, families)) files.add(f);
		routes[route] = { files, size: total(files) };
	}
	return { build, manifest, routes };
}

/** Each chunk fetched after the first drawing, by source, with what it adds to "/app". */
function laterChunks(m) {
	if (!m.manifest) return [];
	const shown = m.routes.app?.files ?? new Set();
	const rows = [];
	for (const [key, entry] of Object.entries(m.manifest)) {
		if (!entry.isDynamicEntry || /src\/lib\/texts\/(families\/|(it|en)\.ts)/.test(key)) continue;
		const adds = new Set([...entryFiles(m.build, m.manifest, key)].filter((f) => !shown.has(f)));
		const size = total(adds);
		const family = /^src\/lib\/([\w-]+)\//.exec(key)?.[1] ?? 'other';
		rows.push({ family, key, size });
	}
	return rows.sort((a, b) => a.family.localeCompare(b.family) || a.key.localeCompare(b.key));
}

function textRows(m) {
	if (!m.manifest) return [];
	const chunks = textChunks(m.manifest);
	return Object.keys(chunks.it)
		.sort()
		.map((family) => ({
			family,
			it: chunks.it[family] ? total(entryFiles(m.build, m.manifest, chunks.it[family])) : null,
			en: chunks.en[family] ? total(entryFiles(m.build, m.manifest, chunks.en[family])) : null
		}));
}

const kb = (n) => `${(n / KIB).toFixed(1)} KiB`;
const cell = (n, width = 11) => (n == null ? '—' : kb(n)).padStart(width);

function printOne(build, route) {
	const m = measure(build);
	const r = m.routes[route];
	if (!r) {
		console.error(`no ${route}.html in ${build}: build the front end first`);
		process.exit(1);
	}
	console.log(`/${route} from ${build}`);
	console.log(`  files          ${r.size.count}`);
	console.log(`  JavaScript     ${kb(r.size.js)} gzip (${kb(r.size.jsRaw)} raw)`);
	console.log(`  CSS            ${kb(r.size.css)} gzip (${kb(r.size.cssRaw)} raw)`);
	if (!m.manifest) console.log('  (no manifest of this build: texts fetched at start not counted)');
}

function printAll(build, args) {
	const now = measure(build, args.manifest);
	const before = args.before ? measure(resolve(args.before), args.beforeManifest) : null;
	console.log(`First load of each route (gzip -9), from ${build}`);
	if (before) console.log(`before: ${before.build}`);
	console.log(
		`${'route'.padEnd(8)}${'JS'.padStart(11)}${'CSS'.padStart(11)}${'total'.padStart(11)}${'budget'.padStart(11)}  ${before ? `${'before'.padStart(11)}` : ''}`
	);
	let over = 0;
	for (const { route, budget } of ROUTES) {
		const r = now.routes[route];
		if (!r) continue;
		const sum = r.size.js + r.size.css;
		const verdict = budget == null ? '' : sum <= budget * KIB ? ' ok' : ' OVER';
		if (verdict === ' OVER') over += 1;
		const old = before?.routes[route];
		console.log(
			`${`/${route === 'index' ? '' : route}`.padEnd(8)}${cell(r.size.js)}${cell(r.size.css)}${cell(sum)}${(budget == null ? '—' : `≤ ${budget} KiB`).padStart(11)}${verdict.padEnd(5)}${before ? cell(old ? old.size.js + old.size.css : null) : ''}`
		);
	}
	if (!now.manifest) {
		console.log('(no manifest of this build: texts at start and later chunks not shown)');
		return over;
	}
	console.log('\nFetched when opened (what each adds to /app, gzip -9)');
	for (const row of laterChunks(now))
		console.log(`  ${row.family.padEnd(9)}${cell(row.size.js + row.size.css)}  ${row.key}`);
	console.log('\nTexts per family and language (gzip -9; base and ui come with every page)');
	console.log(`  ${'family'.padEnd(9)}${'it'.padStart(11)}${'en'.padStart(11)}`);
	for (const row of textRows(now))
		console.log(
			`  ${row.family.padEnd(9)}${cell(row.it && row.it.js + row.it.css)}${cell(row.en && row.en.js + row.en.css)}`
		);
	return over;
}

const args = parseArgs(process.argv.slice(2));
const build = resolve(args.positional[0] ?? join(root, 'frontend/build'));
if (args.all) {
	if (!existsSync(join(build, 'index.html'))) {
		console.error(`no index.html in ${build}: build the front end first`);
		process.exit(1);
	}
	printAll(build, args);
} else {
	printOne(build, args.positional[1] ?? 'login');
}
