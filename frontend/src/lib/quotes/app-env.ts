// The quotes screens' environment in the app: the shared customer request
// function, the token manager, the core's commands and the opener plug-in.
import { createCatalogApi } from '$lib/agent/catalog';
import { saveDownload } from '$lib/app/downloads';
import { settings } from '$lib/api/settings';
import { accountService, apiRequest } from '$lib/frame/services.svelte';
import { invoke } from '$lib/shell';
import { revealItemInDir } from '$lib/shell/plugins/opener';
import { rootBrand, type QuotesEnv } from './env';
import { createQuotesApi } from './quotes-api';

export const appQuotesEnv: QuotesEnv = {
	api: createQuotesApi(apiRequest),
	catalog: createCatalogApi(apiRequest),
	draft: {
		token: () => accountService.tokens.getAccessToken(),
		apiOrigin: () => settings.apiOrigin,
		invoke: (args) => invoke('claude_quote_draft', args)
	},
	saveDownload,
	reveal: (path) => revealItemInDir(path),
	copyText: (text) => navigator.clipboard.writeText(text),
	brand: rootBrand
};
