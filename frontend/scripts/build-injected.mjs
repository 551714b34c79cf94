// Builds the scripts the shell injects into the app's pages (the IPC bridge,
// the call window's bridge in a browser, and the opener's link rule) and
// the fake shell for browser tests, each as one standalone script, into
// build-injected/.
import { build } from 'esbuild';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const outdir = resolve(root, process.env.QUILO_INJECTED_OUT || 'build-injected');

const scripts = {
	'bridge.js': `import { installBridge } from './bridge'; installBridge();`,
	'call-bridge.js': `import { installCallBridge } from './call-bridge'; installCallBridge();`,
	'opener-links.js': `import { installOpenerLinks } from './opener-links'; installOpenerLinks();`,
	'fake-shell.js': `import { installFakeShell } from './fake'; installFakeShell();`
};

for (const [name, contents] of Object.entries(scripts)) {
	await build({
		stdin: { contents, resolveDir: resolve(root, 'src/lib/shell'), loader: 'ts' },
		bundle: true,
		format: 'iife',
		target: 'es2022',
		minify: false,
		legalComments: 'none',
		outfile: resolve(outdir, name),
		logLevel: 'warning'
	});
}
