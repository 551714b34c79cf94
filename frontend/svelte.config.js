import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

// The output folder can be moved so that builds for different application
// contexts (deployment and test) do not overwrite each other.
const out = process.env.QUILO_FRONTEND_OUT || 'build';

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		adapter: adapter({
			pages: out,
			assets: out,
			fallback: '200.html',
			precompress: false,
			strict: true
		}),
		// Pages are served by the shell from its own scheme; relative asset paths
		// keep every page independent of the route it is shown under.
		paths: { relative: true },
		version: { pollInterval: 3_600_000 }
	}
};

export default config;
