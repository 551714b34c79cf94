// Builds a benchmark page from one component of the front end, with the
// front end's own packages and Vite set-up, into a temporary folder; never
// shipped. The pages live in frontend/bench/<name>/ (index.html, main.ts).
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { importFrontendModule } from './frontend-module.mjs';

const frontend = fileURLToPath(new URL('../../../frontend/', import.meta.url));
const require = createRequire(join(frontend, 'package.json'));
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

/**
 * Builds frontend/bench/<name>; `minify` false keeps function names for
 * profiles; `plugins` are added to the front end's own (its virtual modules).
 */
export async function buildComponentPage(name, { minify = true, plugins = [] } = {}) {
	const { build } = await import(require.resolve('vite'));
	const { svelte, vitePreprocess } = await import(require.resolve('@sveltejs/vite-plugin-svelte'));
	const { default: tailwindcss } = await import(require.resolve('@tailwindcss/vite'));
	// The texts in chunks per family and language, as the app's build serves them.
	const { textChunksPlugin } = await importFrontendModule('src/lib/texts/split-plugin.ts');
	const out = mkdtempSync(join(tmpdir(), `quilo-bench-${name}-`));
	await build({
		configFile: false,
		root: join(frontend, 'bench', name),
		base: './',
		logLevel: 'warn',
		plugins: [
			tailwindcss(),
			svelte({ configFile: false, preprocess: vitePreprocess() }),
			textChunksPlugin(),
			...plugins
		],
		resolve: { alias: { $lib: join(frontend, 'src/lib') } },
		build: { outDir: out, emptyOutDir: true, minify }
	});
	return {
		out,
		/** Gzip bytes (level 9) of the page's JavaScript and CSS. */
		gzipSizes() {
			const sizes = { js: 0, css: 0 };
			const walk = (dir) => {
				for (const entry of readdirSync(dir, { withFileTypes: true })) {
					const path = join(dir, entry.name);
					if (entry.isDirectory()) walk(path);
					const kind = extname(entry.name).slice(1);
					if (kind in sizes) sizes[kind] += gzipSync(readFileSync(path), { level: 9 }).length;
				}
			};
			walk(out);
			return sizes;
		},
		/** Serves the page on 127.0.0.1; answers the origin and a stop function. */
		async serve() {
			const server = createServer((request, response) => {
				const path = new URL(request.url, 'http://x').pathname;
				const file = normalize(join(out, path === '/' ? 'index.html' : path));
				if (!file.startsWith(out)) return response.writeHead(404).end();
				try {
					const body = readFileSync(file);
					response.writeHead(200, {
						'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream'
					});
					response.end(body);
				} catch {
					response.writeHead(404).end();
				}
			});
			await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
			return { origin: `http://127.0.0.1:${server.address().port}`, stop: () => server.close() };
		},
		remove: () => rmSync(out, { recursive: true, force: true })
	};
}

/** Chromium as the browser suites start it, headless. */
export function launchChromium() {
	const { chromium } = require('playwright-core');
	return chromium.launch({
		executablePath: '/usr/bin/chromium',
		args: ['--headless', '--no-sandbox', '--disable-gpu', '--enable-precise-memory-info']
	});
}
