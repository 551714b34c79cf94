// The console's environment in the app: the shared customer request function,
// the opener plug-in, the webview clipboard and the native downloads.
import { appBlocksEnv } from '$lib/blocks/app-env';
import { apiRequest } from '$lib/frame/services.svelte';
import { saveDownload } from '$lib/shell/downloads';
import { openUrl, revealItemInDir } from '$lib/shell/plugins/opener';
import { createAgentApi, createBotPeopleApi } from './agent-api';
import { createCatalogApi } from './catalog/catalog-api';
import type { AgentEnv } from './env';

export const appAgentEnv: AgentEnv = {
	agent: createAgentApi(apiRequest),
	people: createBotPeopleApi(apiRequest),
	catalog: createCatalogApi(apiRequest),
	openUrl: (url) => openUrl(url),
	copyText: (text) => navigator.clipboard.writeText(text),
	saveDownload,
	reveal: (path) => revealItemInDir(path),
	blocks: appBlocksEnv
};
