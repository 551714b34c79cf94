// A test CA of this suite's own (scripts/test-ca), trusted only by the
// processes the suite starts: the app's test build through its trust hook
// (QUILO_TEST_CA_BUNDLE for libcurl, QUILO_TEST_SERVER_CERT for the webview)
// and Node programs through NODE_EXTRA_CA_CERTS. The machine's trust store is
// never touched.
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const SCRIPT = new URL('../../../scripts/test-ca', import.meta.url).pathname;
const run = promisify(execFile);

/**
 * Makes the CA and a server certificate for localhost and `hostNames`, and
 * puts the trust variables into this process's environment, which every app
 * and driver the suite starts inherits. `remove()` takes both away again.
 */
export async function makeTestCa(hostNames = []) {
	const folder = await mkdtemp(join(tmpdir(), 'quilo-ca-'));
	try {
		await run(SCRIPT, ['make', folder, ...hostNames]);
	} catch (error) {
		await rm(folder, { recursive: true, force: true });
		throw new Error(`the test CA could not be made: ${error.stderr || error.message}`);
	}
	const env = {
		QUILO_TEST_CA_BUNDLE: join(folder, 'bundle.crt'),
		QUILO_TEST_SERVER_CERT: join(folder, 'server.crt'),
		NODE_EXTRA_CA_CERTS: join(folder, 'bundle.crt')
	};
	const before = Object.fromEntries(Object.keys(env).map((name) => [name, process.env[name]]));
	Object.assign(process.env, env);
	return {
		folder,
		cert: join(folder, 'server.crt'),
		key: join(folder, 'server.key'),
		ca: join(folder, 'ca.crt'),
		env,
		async remove() {
			for (const [name, value] of Object.entries(before)) {
				if (value === undefined) delete process.env[name];
				else process.env[name] = value;
			}
			await rm(folder, { recursive: true, force: true });
		}
	};
}

/**
 * What the machine trusts: every file of the system's certificate folders,
 * by path and content hash, so that a test can show a run leaves it alone.
 */
export async function trustStoreSnapshot(
	folders = ['/etc/ssl/certs', '/usr/local/share/ca-certificates']
) {
	const { createHash } = await import('node:crypto');
	const { readdir, readFile } = await import('node:fs/promises');
	const entries = [];
	for (const folder of folders) {
		const names = await readdir(folder, { recursive: true }).catch(() => []);
		for (const name of names.sort()) {
			const path = join(folder, name);
			const bytes = await readFile(path).catch(() => null);
			if (bytes) entries.push(`${path} ${createHash('sha256').update(bytes).digest('hex')}`);
		}
	}
	return entries;
}
