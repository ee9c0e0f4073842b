// Constants shared by the controller and its features.
import { PAGE_CONFIG } from '/page-config.js';

export const REQUIRED_PRIVILEGE_LEVEL = 3;

// Master switch of the connection check and the file check.
export const UPDATE_CHECK_ENABLED = true;

export const NewsPageUpdaterJsonUrl = PAGE_CONFIG.newsUrl;

// The service web site's front page, where the news tiles lead by default.
export const SERVICE_FRONT_PAGE = `${PAGE_CONFIG.webHost.replace(/\/+$/, '')}/`;

export { PAGE_CONFIG };
