// A module of the front end written in TypeScript, compiled for Node and
// imported, so that benchmarks use the build's own code (its Vite plug-ins).
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { basename, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const frontend = fileURLToPath(new URL('../../../frontend/', import.meta.url));
const { buildSync } = createRequire(join(frontend, 'package.json'))('esbuild');
// Beside the front end's packages, so that the modules find theirs.
const folder = join(frontend, 'node_modules/.cache/quilo-bench');

/** Imports frontend/<path> (a .ts file) compiled for Node. */
export async function importFrontendModule(path) {
	const source = join(frontend, path);
	mkdirSync(folder, { recursive: true });
	const outfile = join(folder, `${basename(path, '.ts')}.mjs`);
	buildSync({
		entryPoints: [source],
		bundle: true,
		format: 'esm',
		platform: 'node',
		packages: 'external',
		outfile,
		// The module finds its files beside its own source.
		define: { 'import.meta.url': JSON.stringify(pathToFileURL(source).href) },
		logLevel: 'error'
	});
	return import(pathToFileURL(outfile).href);
}
