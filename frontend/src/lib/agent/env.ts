// What the console needs from outside: its request objects and the native
// opener and clipboard. The app passes the real ones; tests and the sample
// page may pass others.
import type { BlocksEnv } from '$lib/blocks/env';
import type { AgentApi, BotPeopleApi } from './agent-api';
import type { CatalogApi } from './catalog/catalog-api';

export interface AgentEnv {
	agent: AgentApi;
	/** The people around a Telegram bot: members, invites, approvals, expense claims. */
	people: BotPeopleApi;
	catalog: CatalogApi;
	/** Opens an address in the default browser (http and https only). */
	openUrl(url: string): Promise<void>;
	copyText(text: string): Promise<void>;
	/** Writes bytes into the Downloads folder; answers the saved file's path. */
	saveDownload(bytes: Uint8Array, name: string): Promise<string>;
	/** Shows a saved file in the file manager. */
	reveal(path: string): Promise<void>;
	blocks: BlocksEnv;
}

/** Only web addresses leave through the opener. */
export function webAddress(url: unknown): string | null {
	if (typeof url !== 'string') return null;
	try {
		const parsed = new URL(url);
		return parsed.protocol === 'https:' || parsed.protocol === 'http:' ? parsed.href : null;
	} catch {
		return null;
	}
}
