#!/usr/bin/env node
// Gzip sizes of the JavaScript and CSS shipped for one route (default "/login"):
// everything its page file names (scripts, preloaded modules, style sheets)
// plus the modules those import statically, as the router loads them before
// the first paint.
//
//   node bench/frontend/login-size.mjs [build folder] [route]
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const build = resolve(process.argv[2] ?? join(root, 'frontend/build'));
const route = process.argv[3] ?? 'login';
const page = join(build, `${route}.html`);
if (!existsSync(page)) {
	console.error(`no ${route}.html in ${build}: build the front end first`);
	process.exit(1);
}

const html = readFileSync(page, 'utf8');
const refs = [...html.matchAll(/(?:href|src)="([^"]+\.(?:js|css))"/g)].map((m) => m[1]);
// The start block imports its entry modules by relative path.
for (const m of html.matchAll(/import\("([^"]+\.js)"\)/g)) refs.push(m[1]);

const files = new Set();
const queue = refs.map((r) => resolve(build, r.replace(/^\//, '')));
while (queue.length) {
	const file = queue.pop();
	if (files.has(file) || !existsSync(file)) continue;
	files.add(file);
	if (!file.endsWith('.js')) continue;
	const text = readFileSync(file, 'utf8');
	// Static imports only: dynamic ones load later, with other routes.
	for (const m of text.matchAll(
		/(?:^|[;\n}])\s*import\s*(?:[^"'();]*?from\s*)?["']([^"']+\.js)["']/g
	)) {
		queue.push(resolve(dirname(file), m[1]));
	}
}

let js = 0;
let css = 0;
let jsRaw = 0;
let cssRaw = 0;
for (const file of files) {
	const bytes = readFileSync(file);
	const gz = gzipSync(bytes, { level: 9 }).length;
	if (file.endsWith('.css')) {
		css += gz;
		cssRaw += bytes.length;
	} else {
		js += gz;
		jsRaw += bytes.length;
	}
}
const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
console.log(`/${route} from ${build}`);
console.log(`  files          ${files.size}`);
console.log(`  JavaScript     ${kb(js)} gzip (${kb(jsRaw)} raw)`);
console.log(`  CSS            ${kb(css)} gzip (${kb(cssRaw)} raw)`);
